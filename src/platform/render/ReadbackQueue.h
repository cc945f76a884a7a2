#pragma once
// render::ReadbackQueue: asynchronous GPU read-back. A request copies a render target (or a
// texture's GPU copy, uploaded first) into a pixel-buffer object behind a fence and returns
// at once; the queue polls the fences in the Render phase of later frames (before anything
// is drawn) and completes the request there, on the main thread: never in the frame it was
// made. The data is RGBA, 8 bits a channel, rows bottom-up, whatever the source's format.
//
// Support comes from the device profile ("asyncReadback"); on a device without it Request
// is a precondition error, and callers read synchronously (Texture::ReadPixels) instead.
// Ownership: the queue owns the pending GPU objects; the returned handle shares the result
// with the queue. A request whose source is destroyed after the request still completes
// (the copy was already made). Threading: main thread. An engine subsystem.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/render/RenderTarget.h"
#include "platform/render/Texture.h"

namespace render {

namespace detail {
struct ReadbackState;
} // namespace detail

class AsyncReadbackRequest {
public:
    AsyncReadbackRequest() = default;
    explicit AsyncReadbackRequest(std::shared_ptr<detail::ReadbackState> _state) : state(std::move(_state)) {}

    bool IsValid() const { return state != nullptr; }
    bool IsDone() const;
    bool HasError() const;
    const std::string& GetError() const;
    int Width() const;
    int Height() const;
    int64_t RequestFrame() const;    // the frame it was made in
    int64_t CompletedFrame() const;  // -1 until done
    // Precondition: done without error. RGBA rows bottom-up, Width() * Height() * 4 bytes.
    std::span<const uint8_t> GetData() const;
    // Completes it now (stalls for the GPU), callbacks included. Main thread.
    void WaitForCompletion();

private:
    std::shared_ptr<detail::ReadbackState> state;
};

class ReadbackQueue final : public engine::EngineSubsystem {
public:
    using Callback = std::function<void(const AsyncReadbackRequest&)>;

    explicit ReadbackQueue(engine::Engine& _engine);
    ~ReadbackQueue() override;
    ReadbackQueue(const ReadbackQueue&) = delete;
    ReadbackQueue& operator=(const ReadbackQueue&) = delete;

    static ReadbackQueue& Current();
    // From the current device profile (true when no device is installed: the default phone).
    static bool IsSupported();

    // The whole source, or the rectangle _rect of it (inside it).
    AsyncReadbackRequest Request(RenderTarget& _source, Callback _callback = {});
    AsyncReadbackRequest Request(RenderTarget& _source, const RectInt& _rect, Callback _callback = {});
    AsyncReadbackRequest Request(Texture& _source, Callback _callback = {});

    size_t PendingCount() const { return pending.size(); }

private:
    friend class AsyncReadbackRequest;
    AsyncReadbackRequest Start(unsigned _framebuffer, const RectInt& _rect, Callback _callback);
    void Poll();
    void Complete(detail::ReadbackState& _state, bool _wait);

    engine::Engine& engine;
    engine::Engine::SystemId systemId = 0;
    std::vector<std::shared_ptr<detail::ReadbackState>> pending;
};

} // namespace render
