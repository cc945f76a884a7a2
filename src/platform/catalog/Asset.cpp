/*
 * Constructs the asset bases, passing the origin's key to engine::Object.
 */
#include "platform/catalog/Asset.h"

namespace catalog {

// The base is initialised before the member, so Key is read before _origin is moved from.
Asset::Asset(AssetOrigin _origin) : engine::Object(_origin.Key), origin(std::move(_origin)) {}

BytesAsset::BytesAsset(AssetOrigin _origin, std::vector<std::uint8_t> _bytes)
    : Asset(std::move(_origin)), bytes(std::move(_bytes)) {}

} // namespace catalog
