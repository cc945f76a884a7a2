#pragma once
// render::GraphicsDevice: the OpenGL ES 3 context of the running engine, headless through EGL
// on the device platform (a device with a render node, else Mesa's software device:
// llvmpipe). The display is the renderer's own: WebKit, in the same process, initialises
// and terminates the surfaceless platform's shared display. An engine subsystem,
// created at the first draw (GraphicsDevice::Current()) and destroyed with the engine; every
// GL object dies with it (textures and meshes upload again to the next device).
//
// GL entry points of ES 3.0 come from libGLESv2 (the vendor-neutral dispatch forwards them to
// the current context); EGL extension functions are loaded with eglGetProcAddress.
//
// Threading: the GL thread is the engine's main thread; every method checks it
// (PreconditionError otherwise). GL objects released on another thread are deleted at the
// device's next use on the main thread.
// Failure: the constructor throws GraphicsDeviceError with what EGL refused; CheckAvailable()
// answers the same question once per process without throwing.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/Result.h"

namespace render {

class GraphicsDeviceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct GraphicsDeviceInfo {
    std::string Vendor;
    std::string Renderer;
    std::string Version;
    std::string ShadingLanguage;
    int MaxTextureSize = 0;
    float MaxPointSize = 1.f;
    float MaxLineWidth = 1.f;
};

namespace detail {
class GpuResources;
} // namespace detail

class GraphicsDevice final : public engine::EngineSubsystem {
public:
    explicit GraphicsDevice(engine::Engine& _engine);
    ~GraphicsDevice() override;
    GraphicsDevice(const GraphicsDevice&) = delete;
    GraphicsDevice& operator=(const GraphicsDevice&) = delete;

    // The device of the current engine, created on first use (GraphicsDeviceError on failure).
    static GraphicsDevice& Current();
    // Whether a headless context can be made here; the error says why not. Probed once.
    static engine::Result<void> CheckAvailable();

    const GraphicsDeviceInfo& GetInfo() const { return info; }
    // Distinguishes devices across engines: GPU state made by another generation is stale.
    uint64_t Generation() const { return generation; }

    // Makes the context current on the main thread and deletes GL objects queued for release.
    void MakeCurrent();

    // Programs, the scratch framebuffer and other shared GL objects (renderer-internal).
    detail::GpuResources& Resources() { return *resources; }

private:
    void* display = nullptr;  // EGLDisplay
    void* context = nullptr;  // EGLContext
    uint64_t generation = 0;
    GraphicsDeviceInfo info;
    std::unique_ptr<detail::GpuResources> resources;
};

} // namespace render
