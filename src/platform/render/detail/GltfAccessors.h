#pragma once
// Reading glTF accessors into floats and indices (sparse accessors refused), with the bounds
// of every read checked against its buffer. Failures throw LoadError, which the loader turns
// into its Result. Shared by the mesh, skin and animation readers.
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <tiny_gltf.h>
#pragma GCC diagnostic pop

#include <cstdint>
#include <string>
#include <vector>

namespace render::detail {

struct LoadError {
    std::string Text;
};

const tinygltf::Accessor& AccessorAt(const tinygltf::Model& _m, int _index);
// _components floats per element (the accessor may carry fewer: missing ones read _fill).
std::vector<float> ReadFloats(const tinygltf::Model& _m, int _index, int _components, float _fill = 1.f);
std::vector<uint32_t> ReadIndices(const tinygltf::Model& _m, int _index);

template <class V, int N>
std::vector<V> AsVectors(const std::vector<float>& _floats) {
    std::vector<V> out(_floats.size() / N);
    for (size_t i = 0; i < out.size(); ++i)
        for (int c = 0; c < N; ++c) out[i][c] = _floats[i * N + size_t(c)];
    return out;
}

} // namespace render::detail
