/*
 * Adapts interface components to the generic getter and setter tweens: each overload wraps a
 * component in two small lambdas and passes the component itself as the target whose liveness the
 * tween follows. The AnchorPosX and AnchorPosY forms use the unnamed float To, the others the
 * generic factory of the same name.
 */
#include "platform/tween/UiTweens.h"

#include "platform/tween/Tweens.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Image.h"

namespace tween {

// The target's liveness is checked before every step, so the plain pointers below are
// never used after it is destroyed.

TweenHandle Fade(ui::CanvasGroup& _group, float _to, double _duration) {
    ui::CanvasGroup* g = &_group;
    // The five arguments select the generic Fade of Tweens.h, so this is not a recursive call;
    // Fill, Color and AnchorPos below rely on the same overload choice.
    return Fade(g, [g] { return g->Alpha; }, [g](float _a) { g->Alpha = _a; }, _to, _duration);
}

TweenHandle Fill(ui::Image& _image, float _to, double _duration) {
    ui::Image* i = &_image;
    return Fill(i, [i] { return i->FillAmount; }, [i](float _f) { i->SetFillAmount(_f); }, _to, _duration);
}

TweenHandle Color(ui::Graphic& _graphic, const glm::vec4& _to, double _duration) {
    ui::Graphic* g = &_graphic;
    return Color(g, [g] { return g->Color; }, [g](glm::vec4 _c) { g->Color = _c; }, _to, _duration);
}

TweenHandle AnchorPos(engine::RectTransform& _rect, const glm::vec2& _to, double _duration) {
    engine::RectTransform* r = &_rect;
    return AnchorPos(r, [r] { return r->GetAnchoredPosition(); }, [r](glm::vec2 _p) { r->SetAnchoredPosition(_p); },
                     _to, _duration);
}

TweenHandle AnchorPosX(engine::RectTransform& _rect, float _to, double _duration) {
    engine::RectTransform* r = &_rect;
    return To(
        r, [r] { return r->GetAnchoredPosition().x; },
        [r](float _x) { r->SetAnchoredPosition({_x, r->GetAnchoredPosition().y}); }, _to, _duration);
}

TweenHandle AnchorPosY(engine::RectTransform& _rect, float _to, double _duration) {
    engine::RectTransform* r = &_rect;
    return To(
        r, [r] { return r->GetAnchoredPosition().y; },
        [r](float _y) { r->SetAnchoredPosition({r->GetAnchoredPosition().x, _y}); }, _to, _duration);
}

} // namespace tween
