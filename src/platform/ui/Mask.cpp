/*
 * Registers the mask's one field so that templates can set it.
 */
#include "platform/ui/Mask.h"

namespace ui {

void Mask::DescribeType(engine::TypeBuilder<Mask>& _type) { _type.Field("ShowMaskGraphic", &Mask::ShowMaskGraphic); }

} // namespace ui
