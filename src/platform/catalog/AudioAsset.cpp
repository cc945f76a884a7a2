/*
 * Decodes the clip while the asset is constructed and keeps either the clip or the error text.
 */
#include "platform/audio/AudioClip.h"
#include "platform/catalog/Asset.h"

namespace catalog {

AudioAsset::AudioAsset(AssetOrigin _origin, std::vector<std::uint8_t> _bytes)
    : BytesAsset(std::move(_origin), std::move(_bytes)) {
    // Reads through the base's getters because both parameters have already been moved from.
    auto decoded = audio::AudioClip::Decode(GetKey(), GetData());
    if (decoded) clip = std::move(decoded).Value();
    else decodeError = decoded.Error();
}

AudioAsset::~AudioAsset() = default;

} // namespace catalog
