#pragma once
// GL object names held by CPU-side objects (textures, meshes, render targets) outlive nothing:
// they belong to one device generation. Releasing deletes them at once on the main thread
// while their device is current, queues them for the device's next MakeCurrent otherwise,
// and drops them when the device is already gone (its context took them along).
#include <cstdint>
#include <vector>

namespace render::detail {

enum class GlKind : uint8_t { Texture, Buffer, Framebuffer, Renderbuffer, VertexArray };

void ReleaseGl(uint64_t _generation, GlKind _kind, unsigned _name);

// Device side: the live generation (0: none) and the queue it drains.
void SetLiveGeneration(uint64_t _generation);
uint64_t LiveGeneration();
void DeleteQueued();

} // namespace render::detail
