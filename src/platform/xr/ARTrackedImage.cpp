/*
 * Gives the tracked image component an empty type description, with no fields.
 */
#include "platform/xr/ARTrackedImage.h"

namespace xr {

void ARTrackedImage::DescribeType(engine::TypeBuilder<ARTrackedImage>&) {}

} // namespace xr
