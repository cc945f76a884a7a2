#pragma once
// xr::detail: the picture fingerprint shared by reference libraries and image tracking.
// A fingerprint is the image's luminance averaged over a FingerprintGrid x FingerprintGrid
// grid (rows bottom-up, as textures), shifted to mean 0 and scaled to unit variance; an
// image without contrast gives all zeros. Two fingerprints are compared by their mean
// squared difference (0 for the same picture, about 2 for unrelated ones).
// Pure functions; any thread.
#include <span>
#include <string_view>
#include <vector>

#include "platform/render/Color.h"
#include "platform/xr/XRTypes.h"

namespace xr::detail {

constexpr int FingerprintGrid = 16;
// Below this mean squared difference a picture matches.
constexpr float FingerprintMatchThreshold = 0.5f;

std::vector<float> ComputeFingerprint(std::span<const render::Color32> _pixels, int _width, int _height);
// Infinity when the sizes differ or either is empty.
float FingerprintDistance(const std::vector<float>& _a, const std::vector<float>& _b);
// A 128-bit identity from the name and the pixels (never the empty identity).
Guid ImageGuid(std::string_view _name, std::span<const render::Color32> _pixels, int _width, int _height);

} // namespace xr::detail
