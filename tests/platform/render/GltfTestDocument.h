/*
 * Packs number arrays into one byte buffer and describes each as a buffer view and an accessor in
 * a JSON document, which tests extend with nodes, meshes and clips. Floats, Indices and Joints all
 * go through Add and return the index by which the document refers to the data. Text embeds the
 * buffer as a base64 data URI, so it has to be called after the last array is added.
 */
#pragma once
// Builds small glTF documents for tests: float and index accessors over one embedded buffer.
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/net/Base64.h"

namespace tessel_test {

class GltfTestDocument {
public:
    nlohmann::json Doc = {{"asset", {{"version", "2.0"}}}, {"scene", 0}, {"scenes", {{{"nodes", nlohmann::json::array()}}}},
                          {"nodes", nlohmann::json::array()}, {"accessors", nlohmann::json::array()},
                          {"bufferViews", nlohmann::json::array()}};

    // _type "SCALAR", "VEC2", "VEC3", "VEC4", "MAT4"; returns the accessor index.
    int Floats(const std::vector<float>& _values, const char* _type, int _components) {
        return Add(_values.data(), _values.size() * 4, 5126, _values.size() / size_t(_components), _type);
    }
    int Indices(const std::vector<uint16_t>& _values) { return Add(_values.data(), _values.size() * 2, 5123, _values.size(), "SCALAR"); }
    int Joints(const std::vector<uint8_t>& _values) { return Add(_values.data(), _values.size(), 5121, _values.size() / 4, "VEC4"); }

    std::string Text() {
        // Works on a copy, so Doc gains no buffers entry and can still be extended and turned into
        // text again.
        nlohmann::json doc = Doc;
        doc["buffers"] = {{{"byteLength", buffer.size()},
                           {"uri", "data:application/octet-stream;base64," + net::Base64Encode(buffer)}}};
        return doc.dump();
    }
    static std::span<const uint8_t> Span(const std::string& _text) {
        return {reinterpret_cast<const uint8_t*>(_text.data()), _text.size()};
    }

private:
    // Pads the buffer to a multiple of 4 first, because glTF wants accessor data aligned to its
    // component size: after 6 bytes of indices, floats start at offset 8. The padding is not
    // counted in any view's length.
    int Add(const void* _data, size_t _bytes, int _componentType, size_t _count, const char* _type) {
        while (buffer.size() % 4) buffer.push_back('\0');
        const size_t offset = buffer.size();
        buffer.append(static_cast<const char*>(_data), _bytes);
        Doc["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", _bytes}});
        Doc["accessors"].push_back({{"bufferView", Doc["bufferViews"].size() - 1}, {"componentType", _componentType},
                                    {"count", _count}, {"type", _type}});
        return int(Doc["accessors"].size() - 1);
    }
    std::string buffer;
};

} // namespace tessel_test
