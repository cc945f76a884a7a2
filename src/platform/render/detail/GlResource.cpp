/*
 * Deletes GL objects on the main thread and parks releases from other threads in a queue. The
 * mutex guards the live generation and the queue together, so a name is checked and queued against
 * the same generation. DeleteQueued must run with the owning context current.
 */
#include "platform/render/detail/GlResource.h"

#include <GLES3/gl3.h>

#include <mutex>
#include <utility>

#include "platform/engine/MainThread.h"

namespace render::detail {
namespace {

struct Pending {
    GlKind Kind;
    GLuint Name;
};

std::mutex mutex;
uint64_t liveGeneration = 0;
std::vector<Pending> queued;

void DeleteNow(GlKind _kind, GLuint _name) {
    switch (_kind) {
    case GlKind::Texture: glDeleteTextures(1, &_name); break;
    case GlKind::Buffer: glDeleteBuffers(1, &_name); break;
    case GlKind::Framebuffer: glDeleteFramebuffers(1, &_name); break;
    case GlKind::Renderbuffer: glDeleteRenderbuffers(1, &_name); break;
    case GlKind::VertexArray: glDeleteVertexArrays(1, &_name); break;
    }
}

} // namespace

void ReleaseGl(uint64_t _generation, GlKind _kind, unsigned _name) {
    if (_name == 0) return;
    std::lock_guard lock(mutex);
    if (_generation == 0 || _generation != liveGeneration) return;  // died with its context
    if (engine::IsMainThread()) DeleteNow(_kind, _name);
    else queued.push_back({_kind, _name});
}

void SetLiveGeneration(uint64_t _generation) {
    std::lock_guard lock(mutex);
    liveGeneration = _generation;
    // With no live device the queued names mean nothing, and a later context could reuse the same
    // numbers.
    if (_generation == 0) queued.clear();
}

uint64_t LiveGeneration() {
    std::lock_guard lock(mutex);
    return liveGeneration;
}

void DeleteQueued() {
    std::vector<Pending> now;
    {
        std::lock_guard lock(mutex);
        // The queue is swapped out under the lock and the GL calls run after it, so other threads
        // can queue meanwhile.
        now = std::exchange(queued, {});
    }
    for (const Pending& p : now) DeleteNow(p.Kind, p.Name);
}

} // namespace render::detail
