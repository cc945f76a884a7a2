/*
 * Registers the point cloud component type without exposing template fields.
 */
#include "platform/xr/ARPointCloud.h"

namespace xr {

void ARPointCloud::DescribeType(engine::TypeBuilder<ARPointCloud>&) {}

} // namespace xr
