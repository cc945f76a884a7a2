/*
 * Feeds small gray images to the CPU scaler and compares the result with values worked out by hand
 * for point, bilinear and trilinear filtering. With so few texels, the sampling position, the
 * clamping at the edges and the mip level used all show in plain numbers. A separate test checks
 * which scaler is handed out while another one is registered and after it is removed.
 */
#include <gtest/gtest.h>

#include "support/EngineFixture.h"
#include "platform/render/CpuImageScaler.h"
#include "platform/render/ImageServices.h"

namespace {

using render::Color32;
using render::CpuImageScaler;
using render::FilterMode;

// Equal channels let one number stand for a texel. Values must lie in 0..255, because the cast
// would wrap others silently.
std::vector<Color32> Gray(std::initializer_list<int> _values) {
    std::vector<Color32> out;
    for (int v : _values) out.push_back({uint8_t(v), uint8_t(v), uint8_t(v), 255});
    return out;
}

// Source holds SrcW * SrcH texels and Expected holds W * H.
struct ScaleCase {
    const char* Name;
    std::vector<Color32> Source;
    int SrcW, SrcH, W, H;
    FilterMode Mode;
    bool Mipmaps;
    std::vector<Color32> Expected;
};

TEST(CpuImageScalerTest, SamplesAtPixelCentresWithClampToEdge) {
    // Output pixel i samples the source at (i + 0.5) * SrcW / W - 0.5. For the last row that is
    // 0.5 and 2.5, halfway between 0 and 10 and between 20 and 30, hence 5 and 25. The 2x2 average
    // is (0 + 100 + 50 + 250) / 4 = 100.
    const ScaleCase cases[] = {
        // texel floor((i + 0.5) * 4 / 2) = 1, 3
        {"point down", Gray({0, 10, 20, 30}), 4, 1, 2, 1, FilterMode::Point, false, Gray({10, 30})},
        {"point up", Gray({0, 100}), 2, 1, 4, 1, FilterMode::Point, false, Gray({0, 0, 100, 100})},
        // u = -0.25, 0.25, 0.75, 1.25: clamped ends, 63.75 and 191.25 rounded
        {"bilinear up", Gray({0, 255}), 2, 1, 4, 1, FilterMode::Bilinear, false, Gray({0, 64, 191, 255})},
        {"bilinear down is a 2x2 average", Gray({0, 100, 50, 250}), 2, 2, 1, 1, FilterMode::Bilinear, false,
         Gray({100})},
        // lod 2 on 4 -> 1 takes the last level: box averages (0, 0) -> 0, (0, 100) -> 50, then 25;
        // plain bilinear sees only the two middle texels.
        {"trilinear uses the mip chain", Gray({0, 0, 0, 100}), 4, 1, 1, 1, FilterMode::Trilinear, true, Gray({25})},
        {"trilinear without mipmaps is bilinear", Gray({0, 0, 0, 100}), 4, 1, 1, 1, FilterMode::Trilinear, false,
         Gray({0})},
        {"trilinear without mipmaps, 4 to 2", Gray({0, 10, 20, 30}), 4, 1, 2, 1, FilterMode::Trilinear, false,
         Gray({5, 25})},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(CpuImageScaler::Scale(c.Source, c.SrcW, c.SrcH, c.W, c.H, c.Mode, c.Mipmaps), c.Expected);
    }
}

TEST(CpuImageScalerTest, TrilinearBlendsTwoLevelsByTheLodFraction) {
    // 8 -> 3: lod = log2(8/3) = 1.415; level 0 and level 1 (4 texels) bilinear, blended.
    std::vector<Color32> ramp = Gray({0, 32, 64, 96, 128, 160, 192, 224});
    auto tri = CpuImageScaler::Scale(ramp, 8, 1, 3, 1, FilterMode::Trilinear, true);
    auto bi = CpuImageScaler::Scale(ramp, 8, 1, 3, 1, FilterMode::Bilinear, true);
    // On level 0 the centre falls at 3.5, between 96 and 128; on level 1 at 1.5, between 80 and
    // 144. Both give 112, so the blend fraction does not matter here.
    EXPECT_EQ(bi[1], tri[1]) << "the centre of a ramp is the same on every level";
    EXPECT_NE(bi[0], tri[0]) << "the edges differ once a coarser level takes part";
}

class ImageServicesTest : public tessel_test::EngineTest {};

// Any other ImageScaler would do for the test below, which compares only addresses. The drawing
// itself is passed on to the shared CPU scaler.
class CountingScaler : public render::ImageScaler {
public:
    int Draws = 0;
    std::unique_ptr<render::ScaledImage> Draw(render::Texture& _source, int _w, int _h, FilterMode _mode) override {
        ++Draws;
        return CpuImageScaler::Shared().Draw(_source, _w, _h, _mode);
    }
};

TEST_F(ImageServicesTest, TheRegisteredScalerReplacesTheCpuOneUntilUnregistered) {
    EXPECT_EQ(&render::GetImageScaler(), &CpuImageScaler::Shared());
    CountingScaler gpu;
    // The scaler is registered by address, so this local object must stay alive until the null
    // below takes it out again.
    render::ImageServices::Current().SetScaler(&gpu);
    EXPECT_EQ(&render::GetImageScaler(), &gpu);
    // Null registers nothing in its place; lookups fall back to the shared CPU scaler.
    render::ImageServices::Current().SetScaler(nullptr);
    EXPECT_EQ(&render::GetImageScaler(), &CpuImageScaler::Shared());
}

} // namespace
