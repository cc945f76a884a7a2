/*
 * Holds the helpers that step factories and running steps build on. The field readers either
 * return a checked value or end in Fail, which throws with the field's place, so callers need no
 * error path of their own. The running helpers step the engine in settled frames, and the page
 * lookups ask the main UI manager and the scene anew on each call, keeping nothing between calls.
 */
#include "app/TourStepSupport.h"

#include <cmath>
#include <cstdio>

#include "app/Stepping.h"
#include "platform/catalog/CatalogSystem.h"
#include "platform/catalog/ResourceLocator.h"
#include "platform/engine/Engine.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/SceneObject.h"
#include "platform/json/detail/FieldError.h"
#include "platform/ui/Canvas.h"
#include "ui_framework/Common/UIBaseController.h"
#include "ui_framework/Managements/UILayerManager.h"

namespace app::tour {

using nlohmann::json;
using ::json::detail::Fail;
using ::json::detail::Member;

// ---- fields ----

void OnlyKeys(const json& _step, const std::string& _where, std::initializer_list<const char*> _keys) {
    for (const auto& [key, value] : _step.items()) {
        // These four may stand in a step of any kind, so the kinds need not list them.
        bool known = key == "do" || key == "name" || key == "ifDrawn" || key == "ifNotDrawn";
        for (const char* allowed : _keys) known = known || key == allowed;
        if (!known) Fail(Member(_where, key), "is not a field of this step");
    }
}

// Null means absent. A field written as JSON null is present, so "page": null reaches Text() and
// is refused there. The pointer leads into _step and lasts no longer than it.
const json* Find(const json& _step, const char* _key) {
    auto it = _step.find(_key);
    return it == _step.end() ? nullptr : &*it;
}

std::string Text(const json& _step, const std::string& _where, const char* _key) {
    const json* value = Find(_step, _key);
    if (!value) Fail(Member(_where, _key), "is missing");
    if (!value->is_string() || value->get<std::string>().empty()) Fail(Member(_where, _key), "a non-empty text", *value);
    return value->get<std::string>();
}

// An empty _default makes the field required. Both limits are allowed, so 0 and 3600 pass; the
// default itself is not checked.
double Seconds(const json& _step, const std::string& _where, const char* _key, std::optional<double> _default) {
    const json* value = Find(_step, _key);
    if (!value) {
        if (!_default) Fail(Member(_where, _key), "is missing");
        return *_default;
    }
    if (!value->is_number() || value->get<double>() < 0 || value->get<double>() > 3600)
        Fail(Member(_where, _key), "seconds from 0 to 3600", *value);
    return value->get<double>();
}

namespace {

template <int N>
glm::vec<N, float> Numbers(const json& _value, const std::string& _where) {
    const char* expected = N == 2 ? "an array of 2 numbers" : "an array of 3 numbers";
    if (!_value.is_array() || _value.size() != N) Fail(_where, expected, _value);
    glm::vec<N, float> numbers;
    for (int i = 0; i < N; ++i) {
        // One bad element is reported with the whole array, under the field's own place.
        if (!_value[i].is_number()) Fail(_where, expected, _value);
        numbers[i] = _value[i].get<float>();
    }
    return numbers;
}

} // namespace

glm::vec2 Numbers2(const json& _value, const std::string& _where) { return Numbers<2>(_value, _where); }
glm::vec3 Numbers3(const json& _value, const std::string& _where) { return Numbers<3>(_value, _where); }

std::string Number(float _value) {
    char text[32];
    // Example: 0.12345 becomes 123.45, then 123, then 0.123. Adding 0 turns a negative zero into a
    // plain one, so -0.0001 prints "0" and not "-0". %g keeps six significant digits, so 1234.567
    // prints "1234.57".
    std::snprintf(text, sizeof text, "%g", std::round(_value * 1000.f) / 1000.f + 0.f);
    return text;
}

std::string Vector(const glm::vec3& _v) { return "(" + Number(_v.x) + ", " + Number(_v.y) + ", " + Number(_v.z) + ")"; }

// ---- running ----

TourOutcome Settle(TourContext& _context, std::string _text) {
    // The outcome passes whatever the frame brings; a step that can fail must return its own
    // outcome before it gets here.
    StepSettled(_context.Engine);
    return {true, std::move(_text)};
}

bool WaitFor(TourContext& _context, double _timeout, const std::function<bool()>& _done) {
    const double dt = _context.Engine.GetClock().GetSettings().StepSeconds;
    // Turns the time limit into a count of frames, rounded up: 0.05 s at 0.02 s per frame is 2.5,
    // so 3 frames. The slack keeps a quotient such as 600.0000000001 at 600 instead of 601.
    return StepSettledUntil(_context.Engine, _done, static_cast<long>(std::ceil(_timeout / dt - 1e-9)));
}

glm::vec2 ScreenCentre(const engine::RectTransform& _rect) {
    const auto corners = _rect.GetLocalCorners();
    // Corners 0 and 2 are taken as a diagonal; their midpoint is the centre wherever the pivot
    // lies.
    const glm::vec3 centre = (corners[0] + corners[2]) * 0.5f;
    const glm::vec4 screen = ui::LocalToScreenMatrix(_rect) * glm::vec4(centre, 1.f);
    return {std::round(screen.x), std::round(screen.y)};
}

std::optional<std::pair<std::string, std::string>> TopPage() {
    auto& pages = Kiln_UIFramework::Runtime::Managements::UILayerManager::GetMainUiManager();
    const auto* id = pages.GetCurrentLayerId();
    if (!id) return std::nullopt;
    auto page = pages.GetPage(*id);
    // An inactive top page counts as no page; the pages beneath it are not tried.
    if (!page || !page->GetSceneObject()->IsActiveInHierarchy()) return std::nullopt;
    return std::make_pair(id->AssetPath, page->GetSceneObject()->GetName());
}

engine::SceneObject* PageObject(const std::string& _page) {
    auto& pages = Kiln_UIFramework::Runtime::Managements::UILayerManager::GetMainUiManager();
    for (const auto* id : pages.GetRuntimeLayerStack()) {
        auto* page = pages.GetPage(*id);
        // Hidden pages are passed over, so an active one further along the stack can still match.
        if (!page || !page->GetSceneObject()->IsActiveInHierarchy()) continue;
        if (id->AssetPath == _page || page->GetSceneObject()->GetName() == _page) return page->GetSceneObject();
    }
    engine::SceneObject* named = engine::SceneObject::Find(_page);
    return named && named->IsActiveInHierarchy() ? named : nullptr;
}

bool IsDrawn(const std::string& _page) {
    const std::string own = _page + ".template.json";
    // The first locator that has an entry for the page decides; later ones are not asked.
    for (const auto& locator : catalog::CatalogSystem::Current().GetResourceLocators()) {
        const catalog::AssetEntry* entry = locator->Find(_page, "template");
        if (!entry) continue;
        const std::string& path = entry->Path;
        // The slash makes the whole file name match: for EmptyPage, "ui/EmptyPage.template.json"
        // holds and "ui/MyEmptyPage.template.json" does not. The size test keeps the subtraction
        // from wrapping below zero.
        return path == own || (path.size() > own.size() && path.compare(path.size() - own.size() - 1, std::string::npos, "/" + own) == 0);
    }
    return false;
}

} // namespace app::tour
