/*
 * Registers the component's four element references by name with the engine's type builder; it
 * defines no other behaviour.
 */
#include "pages/ARExperienceElement.h"

void ARExperienceElement::DescribeType(engine::TypeBuilder<ARExperienceElement>& _type) {
    _type.Field("HeadIconImage", &ARExperienceElement::HeadIconImage)
        .Field("TitleText", &ARExperienceElement::TitleText)
        .Field("SubTitleText", &ARExperienceElement::SubTitleText)
        .Field("ViewCountText", &ARExperienceElement::ViewCountText);
}
