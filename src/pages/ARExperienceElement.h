#pragma once
// ARExperienceElement: the component of one content-page list entry ("Element-BG"); the page
// fills its cover, title, summary and view count.
#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Ref.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

class ARExperienceElement : public engine::Behaviour {
    TESSEL_COMPONENT(ARExperienceElement)
public:
    engine::Ref<ui::Image> HeadIconImage;
    engine::Ref<ui::Text> TitleText;
    engine::Ref<ui::Text> SubTitleText;
    engine::Ref<ui::Text> ViewCountText;
};
