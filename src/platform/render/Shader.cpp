/*
 * Compiles a vertex and a fragment stage, links them into one program and sets its uniforms by
 * name. The constructor either ends with a linked program or deletes what it made and throws with
 * the driver's log. Each Set overload finds its uniform through Location, which asks GL once per
 * name and then answers from the cache. The setters write to whichever program is in use, so Use
 * must come before them.
 */
#include "platform/render/Shader.h"

#include <GLES3/gl3.h>

#include <glm/gtc/type_ptr.hpp>

#include "platform/render/GraphicsDevice.h"

namespace render {
namespace {

std::string InfoLog(GLuint _object, bool _isProgram) {
    GLint length = 0;
    if (_isProgram) glGetProgramiv(_object, GL_INFO_LOG_LENGTH, &length);
    else glGetShaderiv(_object, GL_INFO_LOG_LENGTH, &length);
    // GL's length counts the terminating null and is 0 when there is no log, so at least one byte
    // is allocated and trailing nulls and newlines are trimmed below.
    std::string log(size_t(std::max(length, 1)), '\0');
    if (_isProgram) glGetProgramInfoLog(_object, length, nullptr, log.data());
    else glGetShaderInfoLog(_object, length, nullptr, log.data());
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
    return log;
}

GLuint Compile(const std::string& _program, GLenum _stage, std::string_view _source) {
    GLuint shader = glCreateShader(_stage);
    const char* text = _source.data();
    // A string_view need not end in a null, so the length is passed explicitly.
    const GLint length = GLint(_source.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // The log belongs to the shader object and must be read before it is deleted.
        std::string log = InfoLog(shader, false);
        glDeleteShader(shader);
        throw GraphicsDeviceError("shader '" + _program + "': the " +
                                  (_stage == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                                  " stage does not compile: " + log);
    }
    return shader;
}

} // namespace

Shader::Shader(std::string _name, std::string_view _vertexSource, std::string_view _fragmentSource)
    : name(std::move(_name)) {
    GLuint vertex = Compile(name, GL_VERTEX_SHADER, _vertexSource);
    GLuint fragment = 0;
    try {
        fragment = Compile(name, GL_FRAGMENT_SHADER, _fragmentSource);
    } catch (...) {
        // A constructor that throws does not run the destructor, so the finished vertex stage has
        // to be deleted here.
        glDeleteShader(vertex);
        throw;
    }
    program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // Deleting an attached shader only marks it; GL frees it when the program goes, so this is
    // correct whether or not the link succeeded.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        std::string log = InfoLog(program, true);
        glDeleteProgram(program);
        throw GraphicsDeviceError("shader '" + name + "' does not link: " + log);
    }
}

// Programs belong to the device's resources, destroyed while the context is current.
Shader::~Shader() { glDeleteProgram(program); }

void Shader::Use() const { glUseProgram(program); }

int Shader::Location(const std::string& _uniform) {
    auto it = locations.find(_uniform);
    if (it != locations.end()) return it->second;
    const int location = glGetUniformLocation(program, _uniform.c_str());
    // A result of -1 is cached too, so a name the program lacks is not looked up again.
    locations.emplace(_uniform, location);
    return location;
}

void Shader::Set(const std::string& _u, int _v) { glUniform1i(Location(_u), _v); }
void Shader::Set(const std::string& _u, float _v) { glUniform1f(Location(_u), _v); }
void Shader::Set(const std::string& _u, const glm::vec2& _v) { glUniform2fv(Location(_u), 1, glm::value_ptr(_v)); }
void Shader::Set(const std::string& _u, const glm::vec3& _v) { glUniform3fv(Location(_u), 1, glm::value_ptr(_v)); }
void Shader::Set(const std::string& _u, const glm::vec4& _v) { glUniform4fv(Location(_u), 1, glm::value_ptr(_v)); }
void Shader::Set(const std::string& _u, const glm::mat3& _v) {
    // glm stores matrices by column, as GL expects, hence no transpose.
    glUniformMatrix3fv(Location(_u), 1, GL_FALSE, glm::value_ptr(_v));
}
void Shader::Set(const std::string& _u, const glm::mat4& _v) {
    glUniformMatrix4fv(Location(_u), 1, GL_FALSE, glm::value_ptr(_v));
}

} // namespace render
