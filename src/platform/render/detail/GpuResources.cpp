/*
 * Creates and deletes the GL objects that rendering code shares, and compiles built-in programs on
 * request. Constructor, destructor and Program all issue or lead to GL work, so the device's
 * context must be current for each.
 */
#include "platform/render/detail/GpuResources.h"

#include <GLES3/gl3.h>

#include "platform/engine/Errors.h"

namespace render::detail {

GpuResources::GpuResources() {
    const unsigned char white[4] = {255, 255, 255, 255};
    glGenTextures(1, &whiteTexture);
    glBindTexture(GL_TEXTURE_2D, whiteTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // The default minifying filter expects mipmaps; with only level 0 present the texture would
    // count as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenVertexArrays(1, &emptyVao);
    glGenFramebuffers(1, &scratchFbo);
    glGenVertexArrays(1, &uiVao);
    glGenBuffers(1, &uiVbo);
    glGenBuffers(1, &jointUbo);
    glBindBuffer(GL_UNIFORM_BUFFER, jointUbo);
    // Reserves 128 * 64 = 8192 bytes, a mat4 being 16 floats; the contents stay undefined until
    // written.
    glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(JointCapacity * 64), nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

GpuResources::~GpuResources() {
    programs.clear();
    glDeleteTextures(1, &whiteTexture);
    glDeleteVertexArrays(1, &emptyVao);
    glDeleteFramebuffers(1, &scratchFbo);
    glDeleteVertexArrays(1, &uiVao);
    glDeleteBuffers(1, &uiVbo);
    glDeleteBuffers(1, &jointUbo);
}

Shader& GpuResources::Program(std::string_view _name) {
    auto it = programs.find(_name);
    if (it != programs.end()) return *it->second;
    const ShaderSource* source = FindBuiltinShader(_name);
    if (!source) throw engine::PreconditionError("render: no built-in shader named '" + std::string(_name) + "'");
    auto made = std::make_unique<Shader>(std::string(_name), source->Vertex, source->Fragment);
    Shader& ref = *made;
    // The map owns each Shader through a pointer, so returned references survive later insertions.
    programs.emplace(std::string(_name), std::move(made));
    return ref;
}

} // namespace render::detail
