#pragma once
// Tweens of the interface toolkit's values, over the generic named factories of Tweens.h:
// a fade group's alpha, an image's fill amount, a graphic's colour (RGBA), a rectangle's
// anchored position (and its x or y alone). Each targets the component (the RectTransform
// for positions), so KillTweensOf(component) finds them and they stop quietly when it is
// destroyed. Main thread; the rules of Tweens.h apply.
#include <glm/glm.hpp>

#include "platform/engine/RectTransform.h"
#include "platform/tween/TweenHandle.h"

namespace ui {
class CanvasGroup;
class Graphic;
class Image;
}

namespace tween {

TweenHandle Fade(ui::CanvasGroup& _group, float _to, double _duration);
TweenHandle Fill(ui::Image& _image, float _to, double _duration);
TweenHandle Color(ui::Graphic& _graphic, const glm::vec4& _to, double _duration);
TweenHandle AnchorPos(engine::RectTransform& _rect, const glm::vec2& _to, double _duration);
TweenHandle AnchorPosX(engine::RectTransform& _rect, float _to, double _duration);
TweenHandle AnchorPosY(engine::RectTransform& _rect, float _to, double _duration);

} // namespace tween
