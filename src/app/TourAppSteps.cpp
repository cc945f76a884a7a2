/*
 * Makes the tour steps that act on the app itself: gestures, waits, experiences and pages. Each
 * function works in two stages. While the tour is parsed it checks the step's fields and calls
 * Fail on a wrong one; later RunTour calls the returned closure, which acts on the live app and
 * answers with a TourOutcome. The closures capture their values by copy, because the JSON is gone
 * by the time they run. Anything that depends on the app's state, such as objects, settings or the
 * running script, is looked up only in the second stage.
 */
#include "app/TourAppSteps.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include "app/MainSceneBoot.h"
#include "app/Stepping.h"
#include "app/TourStepSupport.h"
#include "platform/device/Device.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/SceneObject.h"
#include "platform/json/detail/FieldError.h"
#include "platform/settings/Settings.h"
#include "platform/ui/PointerInput.h"
#include "scripting/TesselHook.h"
#include "tracking/ARAlgorithmFactory.h"
#include "ui_framework/Common/UILayerId.h"
#include "ui_framework/Managements/MainCanvas.h"

namespace app::tour {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::json::detail::Fail;
using ::json::detail::Member;
using Factory = TesselModule::Runtime::Cores::ARAlgorithm::ARAlgorithmFactory;
using Kiln_UIFramework::Runtime::Common::UILayerId;

// Seconds, for steps that give no "timeout". Starting an experience has its own, longer bound, as
// it has to download first.
constexpr double kDefaultTimeout = 10.0;
constexpr double kExperienceTimeout = 60.0;
constexpr int kSwipeMoves = 6;

// Files of the album (its folders included) whose extension is _extension, any case.
int AlbumFiles(const std::string& _extension) {
    // Uses the calls that report through error instead of throwing. A missing album gives an end
    // iterator and so a count of 0, which lets WaitAlbum ask before the first file is saved.
    // _extension has to be in lower case already, as only the file's side is converted here.
    const fs::path album = device::Device::Current()->GetDataRoot().AlbumPath();
    std::error_code error;
    int count = 0;
    for (fs::recursive_directory_iterator it(album, error), end; !error && it != end; it.increment(error)) {
        std::string extension = it->path().extension().string();
        // tolower is undefined for negative values, which a plain char can have for bytes outside
        // ASCII; hence the unsigned char.
        std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char _c) { return std::tolower(_c); });
        // The test for a regular file keeps out a folder whose name ends in the extension.
        count += it->is_regular_file(error) && extension == _extension ? 1 : 0;
    }
    return count;
}

// The ids of the pages a tour may show, by catalog key.
const UILayerId* PageId(const std::string& _page) {
    // Holds addresses rather than copies, so AssetPath is read at each call and the returned
    // pointer stays valid for a step that runs much later. An unknown key gives null, which
    // ShowPage reports as a wrong field.
    static const std::array<const UILayerId*, 9> ids = {&UILayerId::SettingPage, &UILayerId::HomePage,   &UILayerId::FeaturesPage,
                                                        &UILayerId::ARPageId,    &UILayerId::DetailPage, &UILayerId::ContentPage,
                                                        &UILayerId::LoadingPage, &UILayerId::ErrorPage,  &UILayerId::Empty};
    for (const UILayerId* id : ids)
        if (id->AssetPath == _page) return id;
    return nullptr;
}

} // namespace

TourStep Swipe(const json& _step, const std::string& _where) {
    OnlyKeys(_step, _where, {"object", "direction"});
    const std::string object = Text(_step, _where, "object");
    // Screen coordinates grow upwards, so "up" is +y. The direction is where the finger moves.
    static const std::map<std::string, glm::vec2> directions = {{"left", {-1, 0}}, {"right", {1, 0}}, {"up", {0, 1}}, {"down", {0, -1}}};
    const std::string name = Text(_step, _where, "direction");
    auto direction = directions.find(name);
    if (direction == directions.end()) Fail(Member(_where, "direction"), "\"left\", \"right\", \"up\" or \"down\"", _step["direction"]);
    return {"swipe " + name + " across " + object, [object, name, toward = direction->second](TourContext& _context) -> TourOutcome {
                // Looked up when the step runs, since an earlier step may be what shows the
                // object. A missing object and one without a RectTransform end in the same
                // failure.
                engine::SceneObject* target = PageObject(object);
                auto* rect = target ? dynamic_cast<engine::RectTransform*>(target->GetTransform()) : nullptr;
                if (!rect) return {false, "no shown interface object " + object};
                // Across the middle 60 % of the rectangle as it shows on the screen.
                const auto corners = rect->GetLocalCorners();
                // Corners 0 and 2 lie opposite each other, so their difference is the width and
                // height in local units; the lossy scale turns that into the size on the screen.
                const glm::vec2 size = glm::vec2(corners[2] - corners[0]) * glm::vec2(rect->GetLossyScale());
                const glm::vec2 centre = ScreenCentre(*rect);
                // For a width of 300 centred at x = 200, a swipe to the left goes from 290 to 110,
                // which is 180 or 60 %. The other axis of toward is 0, so the finger stays on the
                // centre line.
                const glm::vec2 from = centre - toward * size * 0.3f, to = centre + toward * size * 0.3f;
                ui::PointerInput& pointer = ui::PointerInput::Current();
                // Checked before the press, so that a failure here doesn't leave the pointer held
                // down. The hit may be another object than the one named, for instance one lying
                // on top of it; the result tells which it was.
                const auto hits = pointer.RaycastAll(from);
                if (hits.empty() || !hits.front().Object.Get()) return {false, "nothing of the interface at the swipe's start"};
                // Kept as text, because the swipe itself may remove the object.
                const std::string under = hits.front().Object.Get()->GetPath();
                pointer.Press(from);
                // A settled frame runs before each move, so the press and the moves don't fall
                // into one frame and the interface can follow the drag. Move i goes to i/6 of the
                // way; the sixth reaches the end point, where the pointer is released.
                for (int i = 1; i <= kSwipeMoves; ++i) {
                    StepSettled(_context.Engine);
                    pointer.Move(from + (to - from) * (float(i) / kSwipeMoves));
                }
                pointer.Release(to);
                return Settle(_context, "on " + under + " from (" + Number(std::round(from.x)) + ", " + Number(std::round(from.y)) + ") to (" +
                                            Number(std::round(to.x)) + ", " + Number(std::round(to.y)) + ")");
            }};
}

TourStep WaitObject(const json& _step, const std::string& _where) {
    OnlyKeys(_step, _where, {"object", "timeout"});
    const std::string object = Text(_step, _where, "object");
    const double timeout = Seconds(_step, _where, "timeout", kDefaultTimeout);
    return {"wait for " + object + " to show", [object, timeout](TourContext& _context) -> TourOutcome {
                // The wait yields only true or false, so the object is looked up once more for its
                // path.
                if (WaitFor(_context, timeout, [&] { return PageObject(object) != nullptr; }))
                    return {true, "shown: " + PageObject(object)->GetPath()};
                return {false, "timed out after " + Number(float(timeout)) + " s"};
            }};
}

TourStep WaitAlbum(const json& _step, const std::string& _where) {
    OnlyKeys(_step, _where, {"extension", "timeout"});
    std::string extension = Text(_step, _where, "extension");
    // Lets a tour write ".JPG": AlbumFiles compares in lower case.
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char _c) { return std::tolower(_c); });
    // Refuses "jpg" (no dot), "." (nothing after it) and anything with a path separator.
    if (extension.size() < 2 || extension[0] != '.' || extension.find_first_of("/\\", 1) != std::string::npos)
        Fail(Member(_where, "extension"), "a file extension such as \".jpg\"", _step["extension"]);
    const double timeout = Seconds(_step, _where, "timeout", kDefaultTimeout);
    return {"wait for a " + extension + " file in the album", [extension, timeout](TourContext& _context) -> TourOutcome {
                // A file that was in the album before the step began is enough, so the wait can
                // end at once.
                if (WaitFor(_context, timeout, [&] { return AlbumFiles(extension) > 0; }))
                    return {true, "the album holds " + std::to_string(AlbumFiles(extension)) + " " + extension + " file(s)"};
                return {false, "timed out after " + Number(float(timeout)) + " s; the album holds no " + extension + " file"};
            }};
}

TourStep HostEvent(const json& _step, const std::string& _where) {
    OnlyKeys(_step, _where, {"payload"});
    const std::string payload = Text(_step, _where, "payload");
    return {"send the experience the event " + payload, [payload](TourContext& _context) -> TourOutcome {
                auto& hook = Factory::GetAlgorithmFactory().tesselHook;
                // The event is not held back for a script that starts later, so a tour has to open
                // the experience first.
                if (!hook || !hook->IsInitialized()) return {false, "no experience script is running"};
                // RunTour catches nothing around a step; without this an exception from the script
                // would end the whole run with no report.
                try {
                    hook->OnEvent(nullptr, payload);
                } catch (const std::exception& _error) {
                    return {false, "the script failed: " + std::string(_error.what())};
                }
                return Settle(_context, "sent to " + hook->GetDomainName());
            }};
}

TourStep OpenExperience(const json& _step, const std::string& _where) {
    OnlyKeys(_step, _where, {"project", "timeout"});
    const std::string project = Text(_step, _where, "project");
    // The name becomes a part of the URL below. These characters need no escaping and can't add a
    // further path segment.
    if (project.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_") != std::string::npos)
        Fail(Member(_where, "project"), "a project name (lower-case letters, digits, '-', '_')", _step["project"]);
    const double timeout = Seconds(_step, _where, "timeout", kExperienceTimeout);
    return {"start the experience " + project, [project, timeout](TourContext& _context) -> TourOutcome {
                const std::string content = settings::Settings::Current().Get("ContentBaseUrl");
                if (content.empty()) return {false, "no ContentBaseUrl setting: there is no server to start it from"};
                // Any platform other than "IPhonePlayer" takes the android folder: project "demo"
                // then gives <content>/experiences/demo/android/catalog.json.
                const bool ios = device::Device::Current()->PlatformName() == "IPhonePlayer";
                const std::string url = content + "/experiences/" + project + (ios ? "/ios" : "/android") + "/catalog.json";
                auto& entry = _context.Boot.Entry();
                using Entry = TesselModule::Runtime::Cores::ARAlgorithmEntry;
                bool loaded = false, failed = false;
                engine::Event<>::Handler onLoaded([&] { loaded = true; });
                Entry::FailedEvent::Handler onFailed([&](std::optional<std::string>, std::optional<std::string>) { failed = true; });
                // Both handlers are added before the download starts, so that a result announced
                // during the call itself isn't missed.
                entry.OnLoadedARExperience += onLoaded;
                entry.OnLoadARExperienceFailed += onFailed;
                entry.DownloadARExperience(url, project);
                // Waits for either event, so a failed load ends the step at once instead of using
                // up the timeout.
                const bool ended = WaitFor(_context, timeout, [&] { return loaded || failed; });
                // The handlers write to local variables of this call, so they have to be removed
                // before it returns, whichever way the wait ended. A later event would otherwise
                // write to variables that are gone.
                entry.OnLoadedARExperience.Remove(onLoaded);
                entry.OnLoadARExperienceFailed.Remove(onFailed);
                // Tested before the timeout, and it also wins if both events came.
                if (failed) return {false, "did not load (the log says why)"};
                if (!ended) return {false, "timed out after " + Number(float(timeout)) + " s"};
                return {true, "loaded"};
            }};
}

TourStep ReleaseExperience(const json& _step, const std::string& _where) {
    // The empty list means that the step has no fields of its own.
    OnlyKeys(_step, _where, {});
    return {"release the experience", [](TourContext& _context) {
                _context.Boot.Entry().ReleaseARExperienceMemory();
                return Settle(_context, "released");
            }};
}

TourStep ShowPage(const json& _step, const std::string& _where) {
    OnlyKeys(_step, _where, {"page", "replace", "timeout"});
    const std::string page = Text(_step, _where, "page");
    const UILayerId* id = PageId(page);
    // Checked while parsing, so the closure can use the pointer without a null test.
    if (!id) Fail(Member(_where, "page"), "a page's catalog key", _step["page"]);
    // Without "replace" the page is added on top.
    bool replace = false;
    if (const json* value = Find(_step, "replace")) {
        if (!value->is_boolean()) Fail(Member(_where, "replace"), "true or false", *value);
        replace = value->get<bool>();
    }
    const double timeout = Seconds(_step, _where, "timeout", kDefaultTimeout);
    return {(replace ? "switch to the page " : "show the page ") + page, [id, page, replace, timeout](TourContext& _context) -> TourOutcome {
                auto& pages = Kiln_UIFramework::Runtime::Managements::MainCanvas::PageManager();
                // Added on top (the page below stays), or in place of the top page (hidden).
                if (replace) pages.SwitchRoute(*id);
                else pages.AddPage(*id);
                // Only the topmost page counts: a page that is open but covered by another one is
                // still waited for, until the timeout.
                if (WaitFor(_context, timeout, [&] {
                        auto top = TopPage();
                        return top && top->first == page;
                    }))
                    return {true, "shown"};
                return {false, "not shown after " + Number(float(timeout)) + " s"};
            }};
}

} // namespace app::tour
