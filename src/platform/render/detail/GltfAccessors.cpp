/*
 * Copies glTF accessor data out of a model's buffers into plain float or 32-bit index arrays. Both
 * readers fetch the accessor with AccessorAt, size its components, and let ViewOf resolve the
 * buffer and check the range before any element is read. Problems found on the way are thrown as
 * LoadError.
 */
#include "platform/render/detail/GltfAccessors.h"

#include <algorithm>
#include <cstring>

namespace render::detail {
namespace {

// The bytes of element i of an accessor, with its stride.
struct View {
    // Points into the model's buffer, so a View must not outlive the model.
    const uint8_t* Data = nullptr;
    size_t Stride = 0;
    size_t Count = 0;
};

View ViewOf(const tinygltf::Model& _m, const tinygltf::Accessor& _a, size_t _elementSize) {
    if (_a.bufferView < 0 || size_t(_a.bufferView) >= _m.bufferViews.size())
        throw LoadError{"accessor '" + _a.name + "' has no buffer view"};
    const tinygltf::BufferView& bv = _m.bufferViews[size_t(_a.bufferView)];
    if (bv.buffer < 0 || size_t(bv.buffer) >= _m.buffers.size()) throw LoadError{"a buffer view names no buffer"};
    const tinygltf::Buffer& buffer = _m.buffers[size_t(bv.buffer)];
    // A byteStride of 0 means tightly packed elements.
    const size_t stride = bv.byteStride ? bv.byteStride : _elementSize;
    const size_t start = bv.byteOffset + _a.byteOffset;
    // The last element needs only its own size, not a full stride: start 12, stride 16, three
    // elements of 12 bytes end at 12 + 32 + 12 = 56. The count test keeps count - 1 from wrapping
    // around for an empty accessor.
    if (_a.count > 0 && start + stride * (_a.count - 1) + _elementSize > buffer.data.size())
        throw LoadError{"accessor '" + _a.name + "' reads past the end of its buffer"};
    return {buffer.data.data() + start, stride, _a.count};
}

size_t ComponentSize(int _type) {
    switch (_type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    }
    throw LoadError{"unsupported component type " + std::to_string(_type)};
}

// Unsigned int passes ComponentSize but is refused here, so it can serve as an index but not as a
// float.
float ReadComponent(const uint8_t* _p, int _type, bool _normalized) {
    switch (_type) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
        float v;
        // memcpy because the bytes may not be aligned for a float; the 16-bit cases do the same.
        std::memcpy(&v, _p, 4);
        return v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return _normalized ? float(*_p) / 255.f : float(*_p);
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
        const float v = float(int8_t(*_p));
        // The signed range has one extra negative value: -128 / 127 is about -1.008 and is clamped
        // to -1. The 16-bit case clamps -32768 likewise.
        return _normalized ? std::max(v / 127.f, -1.f) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        uint16_t v;
        std::memcpy(&v, _p, 2);
        return _normalized ? float(v) / 65535.f : float(v);
    }
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
        int16_t v;
        std::memcpy(&v, _p, 2);
        return _normalized ? std::max(float(v) / 32767.f, -1.f) : float(v);
    }
    }
    throw LoadError{"unsupported component type " + std::to_string(_type)};
}

} // namespace


const tinygltf::Accessor& AccessorAt(const tinygltf::Model& _m, int _index) {
    if (_index < 0 || size_t(_index) >= _m.accessors.size())
        throw LoadError{"accessor " + std::to_string(_index) + " does not exist"};
    const tinygltf::Accessor& a = _m.accessors[size_t(_index)];
    // ViewOf reads only the base buffer view, so sparse replacement values would be silently
    // missed.
    if (a.sparse.isSparse) throw LoadError{"accessor " + std::to_string(_index) + " is sparse (not supported)"};
    return a;
}

// _components floats per element (the accessor may carry fewer: missing ones read _fill).
std::vector<float> ReadFloats(const tinygltf::Model& _m, int _index, int _components, float _fill) {
    const tinygltf::Accessor& a = AccessorAt(_m, _index);
    const int have = tinygltf::GetNumComponentsInType(uint32_t(a.type));
    if (have <= 0 || have > 16) throw LoadError{"accessor " + std::to_string(_index) + " is not a vector or matrix"};
    const size_t component = ComponentSize(a.componentType);
    const View v = ViewOf(_m, a, component * size_t(have));
    // Filling first covers components the accessor lacks: a three-component colour read with
    // _components 4 and _fill 1 becomes (r, g, b, 1). Surplus components are skipped by the inner
    // loop's limit.
    std::vector<float> out(v.Count * size_t(_components), _fill);
    for (size_t i = 0; i < v.Count; ++i)
        for (int c = 0; c < std::min(have, _components); ++c)
            out[i * size_t(_components) + size_t(c)] =
                ReadComponent(v.Data + i * v.Stride + size_t(c) * component, a.componentType, a.normalized);
    return out;
}

std::vector<uint32_t> ReadIndices(const tinygltf::Model& _m, int _index) {
    const tinygltf::Accessor& a = AccessorAt(_m, _index);
    const size_t component = ComponentSize(a.componentType);
    // One component is the whole element here, so each entry yields one index.
    const View v = ViewOf(_m, a, component);
    std::vector<uint32_t> out(v.Count);
    for (size_t i = 0; i < v.Count; ++i) {
        const uint8_t* p = v.Data + i * v.Stride;
        // Narrow indices are widened by value; 2- and 4-byte ones go through memcpy because of
        // alignment.
        if (component == 1) out[i] = *p;
        else if (component == 2) {
            uint16_t s;
            std::memcpy(&s, p, 2);
            out[i] = s;
        } else std::memcpy(&out[i], p, 4);
    }
    return out;
}

} // namespace render::detail
