#pragma once
// ui::Mask: clips everything below its object to the shape of its object's image: the
// image's rectangle (screen bounds, axis-aligned), the alpha of its sprite stretched over
// that rectangle, and a RoundedImage's corners; what lies outside draws nothing, and ray
// casts outside the rectangle do not hit it. A rounded-rect sprite (or a RoundedImage) over
// a picture makes a rounded picture. Without an image the rectangle alone clips. The mask's
// own graphics draw unmasked, and not at all with ShowMaskGraphic false (they are still hit).
// Masks nest: the rectangles intersect, the innermost mask's alpha applies.
// Main thread.
#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"

namespace ui {

class Mask : public engine::Behaviour {
    TESSEL_COMPONENT(Mask)
public:
    bool ShowMaskGraphic = true;
};

} // namespace ui
