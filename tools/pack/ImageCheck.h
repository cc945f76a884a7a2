#pragma once
// Image checks of tessel-pack: an image goes into a package only if it decodes completely
// (PNG with libspng, JPEG with libjpeg-turbo, chosen by the file extension), so a truncated
// or mislabelled file is refused at pack time instead of failing on a phone. The bytes are
// stored unchanged; decoding only proves them readable and gives the size.
#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/engine/Result.h"

namespace pack {

struct ImageInfo {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
};

// Images larger than this on either side are refused (the devices' texture limit).
constexpr std::uint32_t MaxImageSide = 8192;

// ".png", ".jpg" or ".jpeg" in any case.
bool IsImageFile(const std::filesystem::path& _file);

// Decodes _bytes as the kind _file's extension names; the error names _file.
engine::Result<ImageInfo> CheckImage(const std::filesystem::path& _file, std::span<const std::uint8_t> _bytes);

} // namespace pack
