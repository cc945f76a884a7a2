#pragma once
// render::Shader: one linked GLSL ES 3.00 program with its uniform locations cached by name.
// Built-in programs are registered by name in a table (ShaderLibrary.cpp) and compiled at
// first use by the device; a compile or link failure throws GraphicsDeviceError with the
// program's name and the driver's log. Owned by the device's resources; main thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include <glm/glm.hpp>

namespace render {

class Shader {
public:
    Shader(std::string _name, std::string_view _vertexSource, std::string_view _fragmentSource);
    ~Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    const std::string& GetName() const { return name; }
    unsigned Program() const { return program; }
    void Use() const;

    // -1 when the program has no such (active) uniform; setters then do nothing.
    int Location(const std::string& _uniform);
    void Set(const std::string& _uniform, int _value);
    void Set(const std::string& _uniform, float _value);
    void Set(const std::string& _uniform, const glm::vec2& _value);
    void Set(const std::string& _uniform, const glm::vec3& _value);
    void Set(const std::string& _uniform, const glm::vec4& _value);
    void Set(const std::string& _uniform, const glm::mat3& _value);
    void Set(const std::string& _uniform, const glm::mat4& _value);

private:
    std::string name;
    unsigned program = 0;
    std::unordered_map<std::string, int> locations;
};

// The sources of a built-in program.
struct ShaderSource {
    std::string_view Name;
    std::string_view Vertex;
    std::string_view Fragment;
};
// Null when no built-in program has that name.
const ShaderSource* FindBuiltinShader(std::string_view _name);

} // namespace render
