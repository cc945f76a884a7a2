/*
 * Copies pixels from a framebuffer into a GPU buffer without stalling, and later moves them into
 * ordinary memory for the caller. Each request is a ReadbackState shared by the queue's pending
 * list and the caller's handle. Start issues the copy and a fence; Poll, or a caller that chooses
 * to wait, passes the state to Complete. Complete checks the fence, fetches the bytes or records
 * an error, frees the GPU objects, takes the state off the list and then runs the callback.
 */
#include "platform/render/ReadbackQueue.h"

#include <GLES3/gl3.h>

#include <cstring>

#include "platform/device/Device.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/render/GraphicsDevice.h"
#include "platform/render/detail/GlResource.h"
#include "platform/render/detail/GpuResources.h"
#include "platform/render/detail/TextureGpu.h"

namespace render {

namespace detail {

struct ReadbackState {
    ReadbackQueue* Queue = nullptr;
    uint64_t Generation = 0;
    GLuint Buffer = 0;
    GLsync Fence = nullptr;
    int Width = 0;
    int Height = 0;
    int64_t RequestFrame = 0;
    int64_t CompletedFrame = -1;
    bool Done = false;
    std::string Error;
    std::vector<uint8_t> Data;
    ReadbackQueue::Callback Callback;

    void FreeGpu() {
        // A fence from an earlier device generation went with its context, so it is only
        // forgotten, not deleted. Clearing both handles lets the destructor call this again after
        // Complete.
        if (Fence && Generation == LiveGeneration()) glDeleteSync(Fence);
        Fence = nullptr;
        ReleaseGl(Generation, GlKind::Buffer, Buffer);
        Buffer = 0;
    }
    ~ReadbackState() { FreeGpu(); }
};

} // namespace detail

// ---- the handle ----

namespace {
// GetError returns a reference, so an empty handle needs a string that outlives the call.
const std::string noError;

void RequireSupported(const std::string& _what) {
    if (!ReadbackQueue::IsSupported())
        throw engine::PreconditionError("render::ReadbackQueue::Request of " + _what +
                                        ": this device does not support asynchronous read-back (\"asyncReadback\"); "
                                        "read synchronously with Texture::ReadPixels");
}

void RequireState(const std::shared_ptr<detail::ReadbackState>& _state, const char* _what) {
    if (!_state) throw engine::PreconditionError(std::string("render::AsyncReadbackRequest::") + _what + ": an empty request");
}
} // namespace

// A failed request is done too, so check HasError before GetData. An empty handle is neither done
// nor failed.
bool AsyncReadbackRequest::IsDone() const { return state && state->Done; }
bool AsyncReadbackRequest::HasError() const { return state && !state->Error.empty(); }
const std::string& AsyncReadbackRequest::GetError() const { return state ? state->Error : noError; }
int AsyncReadbackRequest::Width() const { return state ? state->Width : 0; }
int AsyncReadbackRequest::Height() const { return state ? state->Height : 0; }
int64_t AsyncReadbackRequest::RequestFrame() const { return state ? state->RequestFrame : -1; }
int64_t AsyncReadbackRequest::CompletedFrame() const { return state ? state->CompletedFrame : -1; }

std::span<const uint8_t> AsyncReadbackRequest::GetData() const {
    RequireState(state, "GetData");
    if (!state->Done) throw engine::PreconditionError("render::AsyncReadbackRequest::GetData: the read-back is not done yet");
    if (!state->Error.empty())
        throw engine::PreconditionError("render::AsyncReadbackRequest::GetData: the read-back failed: " + state->Error);
    // The span views the shared state's bytes, so it is valid only while a handle keeps that state
    // alive.
    return state->Data;
}

void AsyncReadbackRequest::WaitForCompletion() {
    RequireState(state, "WaitForCompletion");
    engine::RequireMainThread("render::AsyncReadbackRequest::WaitForCompletion");
    // Queue is null once the queue is destroyed, and then this returns with the request still not
    // done. Inside the request's own callback Done is already set, so there is no second
    // completion.
    if (!state->Done && state->Queue) state->Queue->Complete(*state, true);
}

// ---- the queue ----

ReadbackQueue::ReadbackQueue(engine::Engine& _engine) : engine(_engine) {
    // Before the frame renderer's system: completions see the previous frames' pixels.
    systemId = engine.AddSystem(engine::FramePhase::Render, -100, [this] { Poll(); });
}

ReadbackQueue::~ReadbackQueue() {
    // The system goes first, since its lambda holds this. Handles may outlive the queue, so their
    // states lose the back pointer; requests still pending here never become done and their
    // callbacks do not run.
    engine.RemoveSystem(systemId);
    for (auto& state : pending) {
        state->Queue = nullptr;
        state->FreeGpu();
    }
}

ReadbackQueue& ReadbackQueue::Current() { return engine::Engine::Current().GetSubsystem<ReadbackQueue>(); }

bool ReadbackQueue::IsSupported() {
    const device::Device* current = device::Device::Current();
    return current ? current->Supports("asyncReadback") : device::DeviceProfile{}.Supports("asyncReadback");
}

AsyncReadbackRequest ReadbackQueue::Request(RenderTarget& _source, Callback _callback) {
    return Request(_source, RectInt{0, 0, _source.Width(), _source.Height()}, std::move(_callback));
}

AsyncReadbackRequest ReadbackQueue::Request(RenderTarget& _source, const RectInt& _rect, Callback _callback) {
    engine::RequireMainThread("render::ReadbackQueue::Request");
    // Touching the far edge is allowed: in a target 64 wide, X = 60 with Width = 4 passes and
    // Width = 5 throws. An empty rectangle throws as well.
    if (_rect.X < 0 || _rect.Y < 0 || _rect.Width <= 0 || _rect.Height <= 0 || _rect.X + _rect.Width > _source.Width() ||
        _rect.Y + _rect.Height > _source.Height())
        throw engine::PreconditionError("render::ReadbackQueue::Request: the rectangle leaves '" + _source.GetName() + "'");
    RequireSupported("'" + _source.GetName() + "'");
    return Start(_source.Framebuffer(), _rect, std::move(_callback));
}

AsyncReadbackRequest ReadbackQueue::Request(Texture& _source, Callback _callback) {
    engine::RequireMainThread("render::ReadbackQueue::Request");
    if (_source.IsDestroyed() || _source.Width() == 0 || _source.Height() == 0)
        throw engine::PreconditionError("render::ReadbackQueue::Request: texture '" + _source.GetName() +
                                        "' is destroyed or empty");
    RequireSupported("texture '" + _source.GetName() + "'");
    GraphicsDevice& device = GraphicsDevice::Current();
    const unsigned name = detail::UploadTexture(&_source);
    const GLuint fbo = device.Resources().ScratchFramebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    // glReadPixels reads from a framebuffer, not from a texture, so the texture is attached to a
    // scratch one for the length of Start.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    AsyncReadbackRequest request = Start(fbo, RectInt{0, 0, _source.Width(), _source.Height()}, std::move(_callback));
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    // The read has already been issued, so detaching cannot affect it, and the scratch framebuffer
    // keeps no reference to the texture.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return request;
}

AsyncReadbackRequest ReadbackQueue::Start(unsigned _framebuffer, const RectInt& _rect, Callback _callback) {
    GraphicsDevice& device = GraphicsDevice::Current();
    auto state = std::make_shared<detail::ReadbackState>();
    state->Queue = this;
    state->Generation = device.Generation();
    state->Width = _rect.Width;
    state->Height = _rect.Height;
    state->RequestFrame = engine.GetClock().FrameCount();
    state->Callback = std::move(_callback);
    // Widened before multiplying, so the product is not computed in int.
    const GLsizeiptr size = GLsizeiptr(_rect.Width) * _rect.Height * 4;
    glGenBuffers(1, &state->Buffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, state->Buffer);
    glBufferData(GL_PIXEL_PACK_BUFFER, size, nullptr, GL_STREAM_READ);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _framebuffer);
    // Rows must be packed tightly to match size: with an alignment of 8, a row of 3 pixels would
    // take 16 bytes instead of 12.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // With a pixel-pack buffer bound the last argument is an offset into it, so nullptr means its
    // start and the call need not wait for the pixels.
    glReadPixels(_rect.X, _rect.Y, _rect.Width, _rect.Height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // Left bound, the buffer would turn the pointer of a later glReadPixels into an offset.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    state->Fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // The fence follows the read, so its signal means the copy is finished. Poll waits without the
    // flush flag, so the fence has to be sent to the GPU here.
    glFlush();
    pending.push_back(state);
    return AsyncReadbackRequest(state);
}

void ReadbackQueue::Poll() {
    if (pending.empty()) return;
    const int64_t frame = engine.GetClock().FrameCount();
    // Iterates over a copy because Complete erases from pending and a callback may add requests to
    // it. The copy also keeps each state alive during its turn.
    std::vector<std::shared_ptr<detail::ReadbackState>> now = pending;
    // Done is checked again because an earlier callback may have waited for this request. One made
    // in frame 7 is first tried in frame 8.
    for (auto& state : now)
        if (!state->Done && state->RequestFrame < frame) Complete(*state, false);
}

void ReadbackQueue::Complete(detail::ReadbackState& _state, bool _wait) {
    if (_state.Generation != detail::LiveGeneration()) {
        _state.Error = "the graphics device was lost before the read-back completed";
    } else {
        GraphicsDevice::Current();
        const GLenum status = glClientWaitSync(_state.Fence, _wait ? GL_SYNC_FLUSH_COMMANDS_BIT : 0,
                                               _wait ? GLuint64(10'000'000'000ull) : 0);
        // Nothing has changed yet, so the request stays pending for the next Poll. Polling uses a
        // timeout of 0; a waiting caller gets up to 10 seconds.
        if (status == GL_TIMEOUT_EXPIRED) return;  // a later frame
        if (status == GL_WAIT_FAILED) {
            _state.Error = "waiting for the read-back's fence failed";
        } else {
            const size_t size = size_t(_state.Width) * size_t(_state.Height) * 4;
            glBindBuffer(GL_PIXEL_PACK_BUFFER, _state.Buffer);
            const void* mapped = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(size), GL_MAP_READ_BIT);
            if (mapped) {
                // Copied out because the mapping ends at the unmap and the buffer is freed below.
                _state.Data.assign(static_cast<const uint8_t*>(mapped), static_cast<const uint8_t*>(mapped) + size);
                glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
            } else {
                _state.Error = "mapping the read-back's pixel buffer failed";
            }
            glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        }
    }
    _state.FreeGpu();
    // Failures end here too. The result is final and the state off the list before the callback
    // runs, so the callback can read the data or make new requests.
    _state.Done = true;
    _state.CompletedFrame = engine.GetClock().FrameCount();
    std::shared_ptr<detail::ReadbackState> keep;
    for (auto it = pending.begin(); it != pending.end(); ++it)
        if (it->get() == &_state) {
            // Holds the state to the end of this function, even if the callback drops the last
            // other handle to it.
            keep = *it;
            pending.erase(it);
            break;
        }
    if (_state.Callback) {
        // Moved to a local so its captures are released afterwards; a callback holding its own
        // request would otherwise keep the state alive.
        auto callback = std::move(_state.Callback);
        try {
            callback(AsyncReadbackRequest(keep));
        } catch (const std::exception& _error) {
            // Logged rather than passed on, so Poll can go on to the remaining requests.
            engine::Log::Error(std::string("Unhandled exception in an asynchronous read-back callback: ") + _error.what());
        }
    }
}

} // namespace render
