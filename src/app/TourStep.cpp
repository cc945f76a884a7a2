/*
 * Turns objects of a tour file into runnable steps, in two phases. A factory reads and checks the
 * fields at once, so a malformed step is refused before anything moves; the function it returns
 * captures the parsed values by copy and acts only when the step runs. Running steps drive the
 * current pointer input, simulated phone and device, then let settled frames pass so that the
 * effect shows before the outcome is reported. World objects, pages and controls are looked up at
 * run time, because earlier steps may have changed them. Steps share state through the
 * TourContext: the log position already consumed and the last captured file.
 */
#include "app/TourStep.h"

#include "app/TourAppSteps.h"
#include "app/TourStepSupport.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "app/MainSceneBoot.h"
#include "app/ScreenPng.h"
#include "platform/render/Screen.h"
#include "app/Stepping.h"
#include "platform/device/Device.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/json/detail/FieldError.h"
#include "platform/render/Camera.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/PointerInput.h"
#include "platform/ui/Selectable.h"
#include "platform/xr/XRSimulation.h"
#include "ui_framework/Common/UIBaseController.h"
#include "ui_framework/Managements/UILayerManager.h"

namespace app {
namespace {

using namespace tour;

using nlohmann::json;
using ::json::detail::Fail;
using ::json::detail::Member;

// Seconds, used by the page and log waits when the step gives no timeout; a tap defaults to 0
// instead, which means no waiting.
constexpr double kDefaultTimeout = 10.0;
// Metres from the picture's centre, along its normal.
constexpr double kDefaultPictureDistance = 0.8;

// ---- running ----

// The interactable button that sends _command (a binding's argument), else the interactable
// control (button, toggle) named _command; under _scope when given.
ui::Selectable* FindControl(const std::string& _command, const engine::SceneObject* _scope) {
    // Accepts the scope object itself as well as its descendants; a null scope accepts every
    // control.
    const auto inScope = [&](const ui::Selectable* _control) {
        return !_scope || _control->GetSceneObject() == _scope || _control->GetTransform()->IsChildOf(*_scope->GetTransform());
    };
    // Bindings are searched before names, so a button that sends "Back" wins over a control that
    // is merely called "Back". Among several matches the first in FindObjectsOfType order is
    // taken.
    for (ui::Button* button : engine::SceneObject::FindObjectsOfType<ui::Button>()) {
        if (!button->IsInteractable() || !inScope(button)) continue;
        for (const auto& binding : button->OnClick.Bindings)
            if (binding.Argument == _command) return button;
    }
    // The second pass looks at every Selectable, which is how a toggle is found: it can match by
    // object name only, since the first pass reads bindings of buttons alone.
    for (ui::Selectable* control : engine::SceneObject::FindObjectsOfType<ui::Selectable>())
        if (control->IsInteractable() && inScope(control) && control->GetSceneObject()->GetName() == _command) return control;
    return nullptr;
}

// Clicks and reports what was hit. A tap on empty space still passes; the outcome's text merely
// says that nothing of the interface was there. _what is a prefix that brings its own trailing
// space, or is empty.
TourOutcome TapAt(TourContext& _context, const glm::vec2& _point, const std::string& _what) {
    // The raycast has to come before the click, because the click may close or move the very thing
    // it hits.
    const bool hit = !ui::PointerInput::Current().RaycastAll(_point).empty();
    ui::PointerInput::Current().Click(_point);
    return Settle(_context, _what + "at (" + Number(_point.x) + ", " + Number(_point.y) + ")" +
                                (hit ? "" : ", nothing of the interface there"));
}

void SetPose(const glm::vec3& _position, const glm::quat& _rotation) {
    xr::XRSimulation::Current().SetDevicePose({_position, _rotation});
}

// ---- the kinds ----

TourStep Tap(const json& _step, const std::string& _where) {
    OnlyKeys(_step, _where, {"command", "point", "page", "timeout"});
    // The point form returns early. It looks up no control and waits for nothing, so a page or a
    // timeout beside the point is refused just as a command is.
    if (Find(_step, "point")) {
        const glm::vec2 point = Numbers2(_step["point"], Member(_where, "point"));
        if (Find(_step, "command") || Find(_step, "page") || Find(_step, "timeout"))
            Fail(_where, "taps a command or a point, not both");
        return {"tap (" + Number(point.x) + ", " + Number(point.y) + ")",
                [point](TourContext& _context) { return TapAt(_context, point, ""); }};
    }
    const std::string command = Text(_step, _where, "command");
    const std::string page = Find(_step, "page") ? Text(_step, _where, "page") : std::string();
    // A button the app makes from a server's reply (a list entry) comes in real time and
    // may fade in under a blocker: with a timeout the tap waits until the button is the
    // topmost thing at its centre.
    const double timeout = Seconds(_step, _where, "timeout", 0);
    // The strings are captured by copy because the step may run long after the JSON object it came
    // from is gone.
    return {"tap " + command + (page.empty() ? "" : " on " + page), [command, page, timeout](TourContext& _context) -> TourOutcome {
                const engine::SceneObject* scope = nullptr;
                // Holds when the control exists, its centre lies on the screen and the topmost hit
                // there belongs to it. Evaluated again while WaitFor steps frames, so page and
                // control are looked up afresh each time.
                const auto reachable = [&] {
                    scope = page.empty() ? nullptr : PageObject(page);
                    // While a named page is not up yet, the search is skipped: a null scope would
                    // otherwise make FindControl search the whole scene and accept a control of
                    // the same name elsewhere.
                    ui::Selectable* control = page.empty() || scope ? FindControl(command, scope) : nullptr;
                    if (!control) return false;
                    const glm::vec2 centre = ScreenCentre(*static_cast<engine::RectTransform*>(control->GetTransform()));
                    // The range is half open: on a screen 1080 pixels wide, x from 0 to 1079
                    // counts as on it and 1080 does not.
                    if (centre.x < 0 || centre.y < 0 || centre.x >= render::Screen::Width() || centre.y >= render::Screen::Height())
                        return false;  // still sliding in
                    const auto hits = ui::PointerInput::Current().RaycastAll(centre);
                    if (hits.empty() || !hits.front().Object) return false;
                    const engine::SceneObject* top = hits.front().Object.Get();
                    // A child on top counts as the control itself, since a button's label or icon
                    // is often what the ray meets first.
                    return top == control->GetSceneObject() || top->GetTransform()->IsChildOf(*control->GetTransform());
                };
                // The result is dropped on purpose of the flow below: after a timeout the lookups
                // run once more and name what is absent, the page or the control. A control that
                // exists but is still covered gets its tap anyway. With a timeout of 0 the
                // reachable test never runs.
                if (timeout > 0) WaitFor(_context, timeout, reachable);
                // Assigns scope inside the condition, because without a timeout nothing has set it
                // yet. With no page given it stays null and the search covers the whole scene.
                if (!page.empty() && !(scope = PageObject(page))) return {false, "no page or window " + page + " is shown"};
                ui::Selectable* control = FindControl(command, scope);
                if (!control)
                    return {false, "no interactable button sends or is named \"" + command + "\"" + (page.empty() ? "" : " on " + page)};
                auto* rect = dynamic_cast<engine::RectTransform*>(control->GetTransform());
                return TapAt(_context, ScreenCentre(*rect), control->GetSceneObject()->GetPath() + " ");
            }};
}

// Passes once the top page matches by catalog key or by object name, so a tour may use either. A
// page lower in the stack does not count.
TourStep WaitPage(const json& _step, const std::string& _where) {
    OnlyKeys(_step, _where, {"page", "timeout"});
    const std::string page = Text(_step, _where, "page");
    const double timeout = Seconds(_step, _where, "timeout", kDefaultTimeout);
    return {"wait for the page " + page, [page, timeout](TourContext& _context) -> TourOutcome {
                const auto shows = [&] {
                    auto top = TopPage();
                    return top && (top->first == page || top->second == page);
                };
                if (WaitFor(_context, timeout, shows)) {
                    // The object's name is added in parentheses only when it differs from the
                    // catalog key.
                    auto top = TopPage();
                    return {true, "shown: " + top->first + (top->second != top->first ? " (" + top->second + ")" : "")};
                }
                // Read again after the timeout so that the failure names the page that is on top
                // now, or says that there is none.
                auto top = TopPage();
                return {false, "timed out after " + Number(float(timeout)) + " s; on top: " +
                                   (top ? top->first + " (" + top->second + ")" : "no page")};
            }};
}

// Waits for a line that contains the text, compared case-sensitively. Lines logged before this
// step began count too, as long as no earlier log wait has consumed them, so a message caused by
// the previous tap is not missed.
TourStep WaitLog(const json& _step, const std::string& _where) {
    OnlyKeys(_step, _where, {"text", "timeout"});
    const std::string text = Text(_step, _where, "text");
    const double timeout = Seconds(_step, _where, "timeout", kDefaultTimeout);
    return {"wait for the log line \"" + text + "\"", [text, timeout](TourContext& _context) -> TourOutcome {
                std::string found;
                const auto logged = [&] {
                    const auto entries = _context.Log.Entries();
                    for (size_t i = _context.LogConsumed; i < entries.size(); ++i)
                        if (entries[i].Text.find(text) != std::string::npos) {
                            // Consumes the match and everything before it: a hit at index 7 makes
                            // the next log wait start at 8. Two waits for the same text therefore
                            // need two lines, and waits must be listed in the order the lines are
                            // logged. A timeout leaves the position alone.
                            _context.LogConsumed = i + 1;
                            found = entries[i].Text;
                            return true;
                        }
                    return false;
                };
                if (WaitFor(_context, timeout, logged)) return {true, "logged: " + found};
                return {false, "timed out after " + Number(float(timeout)) + " s"};
            }};
}

TourStep Wait(const json& _step, const std::string& _where) {
    OnlyKeys(_step, _where, {"seconds"});
    // The nullopt default makes the field required.
    const double seconds = Seconds(_step, _where, "seconds", std::nullopt);
    return {"wait " + Number(float(seconds)) + " s", [seconds](TourContext& _context) -> TourOutcome {
                // The small slack keeps rounding in the summed frame times from costing an extra
                // frame: if sixty steps of 1/60 s add up to 0.9999999999 s, a wait of 1 s still
                // ends there and not after a 61st. A wait of 0 steps no frame.
                const double end = _context.Engine.GetClock().UnscaledTime() + seconds - 1e-9;
                while (_context.Engine.GetClock().UnscaledTime() < end) StepSettled(_context.Engine);
                return {true, "waited"};
            }};
}

TourStep Move(const json& _step, const std::string& _where) {
    OnlyKeys(_step, _where, {"position"});
    // Must precede the lookup below: operator[] on a const json object has no defined result for
    // an absent key.
    if (!Find(_step, "position")) Fail(Member(_where, "position"), "is missing");
    const glm::vec3 position = Numbers3(_step["position"], Member(_where, "position"));
    return {"move the phone to " + Vector(position), [position](TourContext& _context) {
                // Keeps the rotation the phone has when the step runs, so a move after a turn does
                // not undo the turn.
                SetPose(position, xr::XRSimulation::Current().GetDevicePose().Rotation);
                return Settle(_context, "at " + Vector(position));
            }};
}

// The counterpart of Move: sets the angles and keeps the position. The angles replace the current
// ones and are not added to them, so repeating the step changes nothing.
TourStep Turn(const json& _step, const std::string& _where) {
    OnlyKeys(_step, _where, {"rotation"});
    if (!Find(_step, "rotation")) Fail(Member(_where, "rotation"), "is missing");
    const glm::vec3 degrees = Numbers3(_step["rotation"], Member(_where, "rotation"));
    return {"turn the phone to " + Vector(degrees) + " degrees", [degrees](TourContext& _context) {
                xr::DeviceMotion& motion = xr::XRSimulation::Current().GetMotion();
                motion.SetPose(motion.GetPose().Position, degrees);
                return Settle(_context, "turned");
            }};
}

// The phone 0.6 m above and 0.8 m in front of the plane's centre, looking at it: where a
// person stands to place content on a table or the floor.
TourStep PointAtPlane(const std::string& _name) {
    // The plane is looked up when the step runs, so an unknown name fails the step and not the
    // reading of the tour.
    return {"point the phone at the plane " + _name, [_name](TourContext& _context) -> TourOutcome {
                xr::XRSimulation& simulation = xr::XRSimulation::Current();
                const xr::WorldPlane* plane = simulation.GetWorld().FindPlane(_name);
                if (!plane) return {false, "the world has no plane \"" + _name + "\""};
                // The offset is along the world's axes and ignores the plane's own rotation: a
                // plane centred at (0, 0.7, 2) puts the phone at (0, 1.3, 1.2).
                const glm::vec3 at = plane->Pose.Position + glm::vec3(0.f, 0.6f, -0.8f);
                simulation.GetMotion().LookAt(at, plane->Pose.Position);
                return Settle(_context, "from " + Vector(at));
            }};
}

TourStep PointAt(const json& _step, const std::string& _where) {
    OnlyKeys(_step, _where, {"picture", "plane", "distance"});
    // A plane has a fixed viewpoint, so distance is refused along with picture; it only has
    // meaning for pictures.
    if (Find(_step, "plane")) {
        if (Find(_step, "picture") || Find(_step, "distance")) Fail(_where, "points at a picture or a plane, not both");
        return PointAtPlane(Text(_step, _where, "plane"));
    }
    const std::string name = Text(_step, _where, "picture");
    double distance = kDefaultPictureDistance;
    if (const json* value = Find(_step, "distance")) {
        // Zero is refused because the phone would then sit on the point it has to look at, which
        // leaves no direction.
        if (!value->is_number() || value->get<double>() <= 0 || value->get<double>() > 100)
            Fail(Member(_where, "distance"), "metres above 0 and up to 100", *value);
        distance = value->get<double>();
    }
    // The viewpoint follows the picture's rotation. An unrotated picture at (0, 1, 0) with the
    // default distance is seen from (0, 1.8, 0), straight above; a picture turned upright is seen
    // from the side it faces.
    return {"point the phone at the picture " + name, [name, distance](TourContext& _context) -> TourOutcome {
                const xr::WorldPicture* picture = xr::XRSimulation::Current().GetWorld().FindPicture(name);
                if (!picture) return {false, "the world has no picture \"" + name + "\""};
                // In front of the picture along its face normal (local +Y).
                const glm::vec3 at = picture->Pose.Position + picture->Pose.Rotation * glm::vec3(0.f, float(distance), 0.f);
                xr::XRSimulation& simulation = xr::XRSimulation::Current();
                simulation.GetMotion().LookAt(at, picture->Pose.Position);
                // One frame passes before the projection below, so the reported pixels belong to
                // the new pose and not to the state before the move.
                StepSettled(_context.Engine);
                // Where the phone's camera sees the picture's centre (pixels, origin bottom-left).
                const render::Camera& sensor = simulation.GetSensorCamera();
                const glm::vec3 seen = sensor.WorldToScreenPoint(picture->Pose.Position);
                // The depth test comes first in importance: a point behind the camera can still
                // project to coordinates inside the image. Being out of view does not fail the
                // step, it only changes the text.
                const bool inView = seen.z > 0 && seen.x >= 0 && seen.y >= 0 && seen.x < sensor.GetTargetWidth() &&
                                    seen.y < sensor.GetTargetHeight();
                return TourOutcome{true, "from " + Vector(at) + ", " + Number(float(distance)) + " m away; " +
                                             (inView ? "its centre at (" + Number(std::round(seen.x)) + ", " +
                                                           Number(std::round(seen.y)) + ") of the camera's " +
                                                           std::to_string(sensor.GetTargetWidth()) + "x" +
                                                           std::to_string(sensor.GetTargetHeight()) + " image"
                                                     : std::string("not in the camera's view"))};
            }};
}

TourStep MoveOccluder(const json& _step, const std::string& _where) {
    OnlyKeys(_step, _where, {"occluder", "position", "rotation"});
    const std::string name = Text(_step, _where, "occluder");
    if (!Find(_step, "position")) Fail(Member(_where, "position"), "is missing");
    const glm::vec3 position = Numbers3(_step["position"], Member(_where, "position"));
    // Stays empty when the step gives no rotation, which is different from giving (0, 0, 0): empty
    // keeps the occluder's present rotation, zeros reset it.
    std::optional<glm::vec3> degrees;
    if (Find(_step, "rotation")) degrees = Numbers3(_step["rotation"], Member(_where, "rotation"));
    return {"move the " + name + " to " + Vector(position), [name, position, degrees](TourContext& _context) -> TourOutcome {
                xr::XRSimulation& simulation = xr::XRSimulation::Current();
                const xr::WorldOccluder* occluder = simulation.GetWorld().FindOccluder(name);
                if (!occluder) return {false, "the world has no occluder \"" + name + "\""};
                // Taken before MoveOccluder is called, since the kept rotation comes from the pose
                // that call replaces.
                const glm::quat rotation = degrees ? engine::Transform::EulerToQuat(*degrees) : occluder->Pose.Rotation;
                simulation.MoveOccluder(name, {position, rotation});
                return Settle(_context, "at " + Vector(position));
            }};
}

TourStep Permission(const json& _step, const std::string& _where) {
    OnlyKeys(_step, _where, {"permission", "answer"});
    const std::string permission = Text(_step, _where, "permission");
    const std::string answer = Text(_step, _where, "answer");
    // Only these two words get through, which lets the code below treat whatever is not "granted"
    // as denied.
    if (answer != "granted" && answer != "denied") Fail(Member(_where, "answer"), "\"granted\" or \"denied\"", _step["answer"]);
    return {(answer == "granted" ? "grant " : "deny ") + permission, [permission, answer](TourContext& _context) {
                // Sets how requests for this permission are answered; the step makes no request
                // itself, so it belongs before the step that leads the app to ask.
                device::Device::Current()->GetPermissions().SetAnswer(
                    permission, answer == "granted" ? device::PermissionAnswer::Granted : device::PermissionAnswer::Denied);
                return Settle(_context, "requests are " + answer);
            }};
}

TourStep Capture(const json& _step, const std::string& _where) {
    OnlyKeys(_step, _where, {"file"});
    const std::string file = Text(_step, _where, "file");
    // Without a slash or backslash in the allowed set, and without a leading dot, the name cannot
    // leave the output folder. Text() has already refused an empty name, so front() has a
    // character to read.
    const bool plain = file.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.") ==
                           std::string::npos && file.front() != '.';
    // The length test must come before compare(), as size() - 4 would wrap around for shorter
    // names. The shortest accepted name is like "a.png", 5 characters; ".PNG" in capitals is
    // refused.
    if (!plain || file.size() < 5 || file.compare(file.size() - 4, 4, ".png") != 0)
        Fail(Member(_where, "file"), "a file name ending in .png (letters, digits, '-', '_', '.')", _step["file"]);
    return {"capture " + file, [file](TourContext& _context) -> TourOutcome {
                StepSettled(_context.Engine);  // every frame of a tour is settled, the captured one too
                auto saved = SaveScreenPng(_context.Out / file);
                if (!saved.Ok()) return {false, saved.Error()};
                // Set only after the picture was written, so a failed capture never names a file.
                _context.Captured = file;
                return {true, file + " " + std::to_string(saved.Value().first) + "x" + std::to_string(saved.Value().second)};
            }};
}

} // namespace

// Built once, on the first call, and shared from then on. A factory can be reached from a tour
// file only through its entry here, and the key is the exact, case-sensitive "do" word. The map is
// sorted, so walking it gives the kinds alphabetically and not in the order written.
const std::map<std::string, TourStepFactory>& TourStepKinds() {
    static const std::map<std::string, TourStepFactory> kinds = {
        {"tap", Tap},         {"waitPage", WaitPage}, {"waitLog", WaitLog},       {"wait", Wait},       {"move", Move},
        {"turn", Turn},       {"pointAt", PointAt},   {"permission", Permission}, {"capture", Capture},
        {"swipe", Swipe},     {"waitAlbum", WaitAlbum}, {"event", HostEvent},     {"open", OpenExperience},
        {"release", ReleaseExperience}, {"showPage", ShowPage}, {"waitObject", WaitObject},
        {"moveOccluder", MoveOccluder},
    };
    return kinds;
}

} // namespace app
