/*
 * Opens a windowless OpenGL ES context through EGL and ties it to the engine's lifetime. The
 * constructor picks a display, creates and binds the context, reads the driver's strings and
 * limits, builds the shared GL objects and then publishes a generation number, which the
 * destructor sets back to 0 for "no live device". Callers enter through Current, which rebinds the
 * context when another has taken its place and deletes queued GL objects.
 */
#include "platform/render/GraphicsDevice.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>

#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/render/detail/GlResource.h"
#include "platform/render/detail/GpuResources.h"

namespace render {
namespace {

// Starts at 1 because 0 stands for no live device. Numbers are not reused within the process: the
// second device gets 2 even after the first is gone.
std::atomic<uint64_t> nextGeneration{1};

// eglGetError reports on the thread's latest EGL call and then resets, so no other EGL call may
// come between the failure and this. Code 0x3003 from eglInitialize reads "eglInitialize failed
// (EGL error 0x3003)".
std::string EglError(const char* _call) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", unsigned(eglGetError()));
    return std::string(_call) + " failed (EGL error " + code + ")";
}

// glGetString returns null on an error, and a std::string must not be built from null, so that
// case becomes an empty string.
std::string Text(GLenum _name) {
    const GLubyte* text = glGetString(_name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// The display is the device platform's, on the first device with a render node, else Mesa's
// software device. Not the surfaceless platform's default display: EGL hands every caller
// in the process that same display, and WebKit initialises and then terminates it when its
// first web view is made, which would take this context with it.
EGLDisplay GetDeviceDisplay(const std::string& _clientExtensions, const char* _prefix) {
    // The extension names are checked first because eglGetProcAddress may return a non-null
    // pointer even for a function the implementation does not support.
    for (const char* needed : {"EGL_EXT_platform_device", "EGL_EXT_device_enumeration", "EGL_EXT_device_query"})
        if (_clientExtensions.find(needed) == std::string::npos)
            throw GraphicsDeviceError(std::string(_prefix) + needed + " is not offered (is libegl-mesa0 installed?)");
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    auto queryDeviceString = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
    if (!getPlatformDisplay || !queryDevices || !queryDeviceString)
        throw GraphicsDeviceError(std::string(_prefix) + "the EGL device functions are missing");
    // At most 16 devices are looked at; any beyond that are not considered.
    EGLDeviceEXT devices[16];
    EGLint count = 0;
    if (!queryDevices(16, devices, &count) || count == 0)
        throw GraphicsDeviceError(std::string(_prefix) + EglError("eglQueryDevicesEXT") + " (no EGL device)");
    EGLDeviceEXT chosen = nullptr;
    // The first device that both lists the render node extension and names a node file wins; the
    // loop condition ends the search there.
    for (EGLint i = 0; i < count && !chosen; ++i) {
        const char* extensions = queryDeviceString(devices[i], EGL_EXTENSIONS);
        if (extensions && std::string(extensions).find("EGL_EXT_device_drm_render_node") != std::string::npos &&
            queryDeviceString(devices[i], EGL_DRM_RENDER_NODE_FILE_EXT))
            chosen = devices[i];
    }
    // Runs only when the first pass chose nothing, so a software device is never preferred to one
    // with a render node.
    for (EGLint i = 0; i < count && !chosen; ++i) {
        const char* extensions = queryDeviceString(devices[i], EGL_EXTENSIONS);
        if (extensions && std::string(extensions).find("EGL_MESA_device_software") != std::string::npos) chosen = devices[i];
    }
    if (!chosen) throw GraphicsDeviceError(std::string(_prefix) + "no EGL device renders (no render node, no software device)");
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, chosen, nullptr);
    if (display == EGL_NO_DISPLAY) throw GraphicsDeviceError(std::string(_prefix) + EglError("eglGetPlatformDisplayEXT"));
    return display;
}

// Display and context of the device platform; throws GraphicsDeviceError.
struct Created {
    EGLDisplay Display;
    EGLContext Context;
};

Created CreateContext() {
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    const char* prefix = "headless rendering needs EGL on Mesa's device platform: ";
    EGLDisplay display = GetDeviceDisplay(clientExtensions ? clientExtensions : "", prefix);
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor))
        throw GraphicsDeviceError(std::string(prefix) + EglError("eglInitialize") +
                                  " (no usable device: is libgl1-mesa-dri installed?)");
    // Used only once the display is initialised, so it terminates the display before throwing. It
    // never returns, which is why the code after each call can assume success.
    auto fail = [&](const std::string& _why) {
        eglTerminate(display);
        throw GraphicsDeviceError(std::string(prefix) + _why);
    };
    if (!eglBindAPI(EGL_OPENGL_ES_API)) fail(EglError("eglBindAPI(OpenGL ES)"));
    // Device displays offer pbuffer configurations only (no windows); a context without
    // configuration serves as well where the display allows it.
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    const std::string displayExtensions = eglQueryString(display, EGL_EXTENSIONS) ? eglQueryString(display, EGL_EXTENSIONS) : "";
    // eglChooseConfig can succeed and still match nothing, so the count is checked as well as the
    // return value.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0) {
        if (displayExtensions.find("EGL_KHR_no_config_context") == std::string::npos)
            fail("no EGL configuration supports OpenGL ES 3");
        config = EGL_NO_CONFIG_KHR;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) fail(EglError("eglCreateContext(OpenGL ES 3.0)"));
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        eglDestroyContext(display, context);
        fail(EglError("eglMakeCurrent without a surface") + " (EGL_KHR_surfaceless_context missing?)");
    }
    return {display, context};
}

// The context is unbound first because EGL puts off destroying a context for as long as it is
// current on a thread.
void DestroyContext(EGLDisplay _display, EGLContext _context) {
    eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(_display, _context);
    eglTerminate(_display);
}

} // namespace

GraphicsDevice::GraphicsDevice(engine::Engine&) {
    engine::RequireMainThread("render::GraphicsDevice");
    Created created = CreateContext();
    display = created.Display;
    context = created.Context;
    generation = nextGeneration.fetch_add(1);
    info.Vendor = Text(GL_VENDOR);
    info.Renderer = Text(GL_RENDERER);
    info.Version = Text(GL_VERSION);
    info.ShadingLanguage = Text(GL_SHADING_LANGUAGE_VERSION);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &info.MaxTextureSize);
    // Both range queries give the smallest and the largest value, and only the largest is kept: a
    // range of 1 to 64 stores 64.
    GLfloat range[2] = {1.f, 1.f};
    glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, range);
    info.MaxPointSize = range[1];
    glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, range);
    info.MaxLineWidth = range[1];
    // The destructor does not run for an object whose constructor throws, so the context has to be
    // destroyed here before the exception goes on.
    try {
        resources = std::make_unique<detail::GpuResources>();
    } catch (...) {
        DestroyContext(display, context);
        throw;
    }
    // Published only after the shared objects exist, so a failure while building them leaves the
    // live generation as it was.
    detail::SetLiveGeneration(generation);
    engine::Log::Info("render: " + info.Renderer + " (" + info.Version + ")");
}

// GL deletes objects in whichever context is current, so this one is bound before the shared
// objects go. The context itself is destroyed last.
GraphicsDevice::~GraphicsDevice() {
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
    resources.reset();
    detail::SetLiveGeneration(0);
    DestroyContext(display, context);
}

GraphicsDevice& GraphicsDevice::Current() {
    engine::RequireMainThread("render::GraphicsDevice::Current");
    GraphicsDevice& device = engine::Engine::Current().GetSubsystem<GraphicsDevice>();
    device.MakeCurrent();
    return device;
}

// The outcome of the first call is kept for the life of the process. If a device is live at that
// first call, nothing is probed and the answer stays success, since the running device already
// proves that a context can be made.
engine::Result<void> GraphicsDevice::CheckAvailable() {
    static std::once_flag once;
    static std::optional<std::string> failure;
    std::call_once(once, [] {
        // The probe must not disturb a device that is already running.
        if (detail::LiveGeneration() != 0) return;
        try {
            Created created = CreateContext();
            DestroyContext(created.Display, created.Context);
        } catch (const GraphicsDeviceError& _error) {
            failure = _error.what();
        }
    });
    return failure ? engine::Result<void>::Failure(*failure) : engine::Result<void>::Success();
}

void GraphicsDevice::MakeCurrent() {
    engine::RequireMainThread("render::GraphicsDevice::MakeCurrent");
    // Rebinding is skipped when the context is already current. It must come before the queued
    // deletions, because GL object names mean something only in the context that made them.
    if (eglGetCurrentContext() != context) eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
    detail::DeleteQueued();
}

} // namespace render
