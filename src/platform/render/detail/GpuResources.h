#pragma once
// The device's shared GL objects: built-in programs (compiled at first use), a 1x1 white
// texture for untextured draws, an empty vertex array for attribute-less passes, a scratch
// framebuffer for reading textures, the interface batch buffers and the uniform buffer of
// skinning's joint matrices (JointCapacity mat4, the mesh program's Joints block). Destroyed with the
// device, while its context is current. Main thread.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/render/Shader.h"

namespace render::detail {

class GpuResources {
public:
    GpuResources();
    ~GpuResources();
    GpuResources(const GpuResources&) = delete;
    GpuResources& operator=(const GpuResources&) = delete;

    // A built-in program (PreconditionError for an unknown name).
    Shader& Program(std::string_view _name);
    unsigned WhiteTexture() const { return whiteTexture; }
    unsigned EmptyVertexArray() const { return emptyVao; }
    unsigned ScratchFramebuffer() const { return scratchFbo; }
    unsigned UiVertexArray() const { return uiVao; }
    unsigned UiVertexBuffer() const { return uiVbo; }
    static constexpr size_t JointCapacity = 128;
    unsigned JointBuffer() const { return jointUbo; }

private:
    std::map<std::string, std::unique_ptr<Shader>, std::less<>> programs;
    unsigned whiteTexture = 0;
    unsigned emptyVao = 0;
    unsigned scratchFbo = 0;
    unsigned uiVao = 0;
    unsigned uiVbo = 0;
    unsigned jointUbo = 0;
};

} // namespace render::detail
