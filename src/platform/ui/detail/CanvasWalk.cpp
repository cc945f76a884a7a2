/*
 * Flattens a canvas hierarchy into one visitor call per enabled graphic and maps screen points
 * back into an element's plane. WalkCanvas starts a depth-first recursion in which Visit receives
 * its ElementState by value, so whatever an object adds reaches its descendants but not its
 * siblings. Within an object the order matters: groups, rect masks, own graphics, then masks.
 */
#include "platform/ui/detail/CanvasWalk.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Image.h"
#include "platform/ui/Mask.h"

namespace ui::detail {
namespace {

// Any corner can become an extreme under rotation, so all four are transformed. The result is
// axis-aligned: a 2 x 2 square turned 45 degrees gets bounds about 2.83 wide.
engine::Rect ScreenBounds(const glm::mat4& _m, const engine::Rect& _r) {
    glm::vec2 lo(INFINITY), hi(-INFINITY);
    for (const glm::vec2& c : {_r.Min(), glm::vec2(_r.X + _r.Width, _r.Y), _r.Max(), glm::vec2(_r.X, _r.Y + _r.Height)}) {
        const glm::vec2 p(_m * glm::vec4(c, 0.f, 1.f));
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

engine::Rect Intersect(const engine::Rect& _a, const engine::Rect& _b) {
    const glm::vec2 lo = glm::max(_a.Min(), _b.Min());
    // Raising hi to at least lo makes disjoint rectangles yield zero size, not a negative one:
    // spans 0..10 and 20..30 give 20..20.
    const glm::vec2 hi = glm::max(lo, glm::min(_a.Max(), _b.Max()));
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

void ApplyMask(engine::SceneObject& _object, const glm::mat4& _toScreen, ElementState& _state) {
    const engine::Rect bounds = ScreenBounds(_toScreen, _state.Rect);
    _state.Clip = _state.Clipped ? Intersect(_state.Clip, bounds) : bounds;
    _state.Clipped = true;
    render::UiMask& mask = _state.Mask;
    // A nested mask replaces the outer one's texture and corner radius; the outer mask lives on
    // below only through its bounds in Clip.
    mask = render::UiMask{};
    mask.Enabled = true;
    mask.Rect = {bounds.X, bounds.Y, bounds.Width, bounds.Height};
    if (const Image* image = _object.GetComponent<Image>(); image && image->IsEnabled()) {
        const Sprite& sprite = image->GetSprite();
        if (sprite.GetTexture()) {
            const render::Rect uv = sprite.GetUvRect();
            mask.Texture = sprite.GetTexture();
            mask.UvRect = {uv.X, uv.Y, uv.Width, uv.Height};
        }
        mask.CornerRadius = image->GetCornerRadius() * _state.PixelsPerUnit;
    }
}

void Visit(engine::SceneObject& _object, const glm::mat4& _toScreen, ElementState _state,
           const std::function<void(Graphic&, const ElementState&)>& _visit) {
    if (!_object.IsActiveInHierarchy()) return;
    _state.LocalToScreen = _toScreen;
    // Pixels per local unit along the x axis; the y scale is not consulted.
    _state.PixelsPerUnit = glm::length(glm::vec2(_toScreen[0]));
    for (CanvasGroup* group : _object.GetComponents<CanvasGroup>()) {
        if (!group->IsEnabled()) continue;
        // An ignoring group replaces what was accumulated, including earlier groups on this
        // object; others combine, so 0.5 under 0.5 gives 0.25.
        if (group->IgnoreParentGroups) {
            _state.Alpha = group->Alpha;
            _state.Interactable = group->Interactable;
            _state.BlocksRaycasts = group->BlocksRaycasts;
        } else {
            _state.Alpha *= group->Alpha;
            _state.Interactable = _state.Interactable && group->Interactable;
            _state.BlocksRaycasts = _state.BlocksRaycasts && group->BlocksRaycasts;
        }
    }
    const auto* rect = dynamic_cast<const engine::RectTransform*>(_object.GetTransform());
    _state.Rect = rect ? rect->GetRect() : engine::Rect{};
    for (RectMask* mask : _object.GetComponents<RectMask>()) {
        if (!mask->IsEnabled() || !rect) continue;
        const engine::Rect bounds = ScreenBounds(_toScreen, _state.Rect);
        // Done before the state is copied for the object's own graphics, so a RectMask clips those
        // too.
        _state.Clip = _state.Clipped ? Intersect(_state.Clip, bounds) : bounds;
        _state.Clipped = true;
    }
    std::vector<Mask*> masks;
    for (Mask* mask : _object.GetComponents<Mask>())
        if (mask->IsEnabled() && rect) masks.push_back(mask);
    ElementState own = _state;
    // One hiding mask is enough to clear Drawn; with no masks all_of is true. Hidden graphics are
    // still visited.
    own.Drawn = std::all_of(masks.begin(), masks.end(), [](Mask* _m) { return _m->ShowMaskGraphic; });
    for (Graphic* graphic : _object.GetComponents<Graphic>())
        if (graphic->IsEnabled()) _visit(*graphic, own);
    // The mask's own graphics are its shape; what lies below is clipped to it.
    if (!masks.empty()) ApplyMask(_object, _toScreen, _state);
    // A copy: a visitor may not reshape the hierarchy, but be safe against it.
    const std::vector<engine::Transform*> children = _object.GetTransform()->Children();
    for (engine::Transform* child : children)
        Visit(*child->GetSceneObject(), _toScreen * child->GetLocalMatrix(), _state, _visit);
}

} // namespace

void WalkCanvas(Canvas& _root, const std::function<void(Graphic&, const ElementState&)>& _visit) {
    if (!_root.GetRectTransform()) return;
    _root.UpdateRootRect();
    Visit(*_root.GetSceneObject(), _root.GetCanvasToScreenMatrix(), ElementState{}, _visit);
}

bool ScreenToLocal(const glm::mat4& _m, const glm::vec2& _screen, glm::vec2& _local) {
    // Keeps only how the local z = 0 plane maps to screen x and y. The determinant is the screen
    // area of a unit square; when it is nearly zero, _local stays unwritten.
    const glm::mat3 affine(glm::vec3(_m[0].x, _m[0].y, 0.f), glm::vec3(_m[1].x, _m[1].y, 0.f),
                           glm::vec3(_m[3].x, _m[3].y, 1.f));
    if (std::abs(glm::determinant(affine)) < 1e-8f) return false;
    const glm::vec3 local = glm::inverse(affine) * glm::vec3(_screen, 1.f);
    _local = {local.x, local.y};
    return true;
}

} // namespace ui::detail
