#pragma once
// BannerElement: the component of one content-page banner ("Banner-BG"); the page sets only
// its background picture.
#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Ref.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace Kiln_UIFramework::Runtime::Common {

class BannerElement : public engine::Behaviour {
    TESSEL_COMPONENT(BannerElement)
public:
    engine::Ref<ui::Text> TitleText;
    engine::Ref<ui::Text> RefererText;
    engine::Ref<ui::Image> BackgroundImage;
};

} // namespace Kiln_UIFramework::Runtime::Common
