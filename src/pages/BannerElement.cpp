/*
 * Registers the banner's two texts and its background image by name with the engine's type
 * builder, nothing else.
 */
#include "pages/BannerElement.h"

namespace Kiln_UIFramework::Runtime::Common {

void BannerElement::DescribeType(engine::TypeBuilder<BannerElement>& _type) {
    _type.Field("TitleText", &BannerElement::TitleText)
        .Field("RefererText", &BannerElement::RefererText)
        .Field("BackgroundImage", &BannerElement::BackgroundImage);
}

} // namespace Kiln_UIFramework::Runtime::Common
