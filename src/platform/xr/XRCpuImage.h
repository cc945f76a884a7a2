#pragma once
// xr::XRCpuImage: one camera image on the CPU side, taken with
// ARCameraManager::TryAcquireLatestCpuImage. Its native rows run top-down, as a camera
// sensor gives them; a conversion with MirrorY therefore gives bottom-up rows, ready to load
// into a texture. ConvertAsync reads the sensor frame asynchronously (GPU read-back where the
// device has it, else at once) and calls back on the main thread in a later frame with the
// status, the parameters and the converted bytes (valid during the call only). The image can
// be disposed right after starting a conversion: the conversion keeps its own copy.
// Formats: RGB24, RGBA32 (output). A move-only handle; main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include <glm/glm.hpp>

#include "platform/render/Rect.h"
#include "platform/render/Texture.h"

namespace xr {

enum class AsyncConversionStatus : int32_t { Disposed = 0, Ready = 1, Pending = 2, Processing = 3, Failed = 4 };

enum class CpuImageTransformation : int32_t { None = 0, MirrorX = 1, MirrorY = 2 };

struct ConversionParams {
    render::RectInt inputRect;          // pixels of the image, origin top-left (native rows)
    glm::ivec2 outputDimensions{0, 0};  // scaled from the input rectangle
    render::TextureFormat outputFormat = render::TextureFormat::RGB24;
    CpuImageTransformation transformation = CpuImageTransformation::None;
};

namespace detail {
struct CpuImageFrame;
}

class XRCpuImage {
public:
    using ConversionCallback =
        std::function<void(AsyncConversionStatus, const ConversionParams&, std::span<const uint8_t>)>;

    XRCpuImage() = default;
    explicit XRCpuImage(std::shared_ptr<detail::CpuImageFrame> _frame);
    XRCpuImage(XRCpuImage&&) noexcept = default;
    XRCpuImage& operator=(XRCpuImage&&) noexcept = default;
    XRCpuImage(const XRCpuImage&) = delete;
    XRCpuImage& operator=(const XRCpuImage&) = delete;
    ~XRCpuImage() { Dispose(); }

    bool IsValid() const { return frame != nullptr; }
    int width() const;
    int height() const;
    int64_t GetFrame() const;  // engine frame the image was taken in

    // An invalid rectangle (outside the image, empty) or output size calls back Failed.
    void ConvertAsync(const ConversionParams& _params, ConversionCallback _onComplete);
    void Dispose() { frame.reset(); }

private:
    std::shared_ptr<detail::CpuImageFrame> frame;
};

} // namespace xr
