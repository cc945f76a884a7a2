#pragma once
// render::CpuImageScaler: the image scaler used until the renderer registers a GPU one.
// It samples like a GPU drawing a full-target quad with clamp-to-edge addressing:
//   - destination pixel (i, j) samples the source at texel coordinates
//     u = (i + 0.5) * srcW / dstW - 0.5, v = (j + 0.5) * srcH / dstH - 0.5 (computed in double);
//   - Point: the texel (floor(u + 0.5), floor(v + 0.5)), clamped to the image;
//   - Bilinear: the four texels around (u, v), clamped, weighted by the fractions;
//   - Trilinear: on a source with mipmaps, bilinear on the two mip levels around
//     lod = log2(max(srcW / dstW, srcH / dstH)), blended by lod's fraction (levels are 2x2
//     box averages, odd sides dropping their last texel); without mipmaps or when
//     magnifying (lod <= 0), Bilinear.
// Channels are blended in double and rounded half up. The result is held in memory; no
// target is made current. Stateless: Shared() is usable from any thread.
#include "platform/render/ImageScaler.h"

namespace render {

class CpuImageScaler final : public ImageScaler {
public:
    static CpuImageScaler& Shared();
    std::unique_ptr<ScaledImage> Draw(Texture& _source, int _width, int _height, FilterMode _mode) override;

    // The sampling above on plain pixels (rows bottom-up); _mipmaps says whether Trilinear
    // may use a mip chain.
    static std::vector<Color32> Scale(const std::vector<Color32>& _pixels, int _srcWidth, int _srcHeight,
                                      int _width, int _height, FilterMode _mode, bool _mipmaps);
};

} // namespace render
