#pragma once
// Records shared by the codec tests. Included by several test sources on purpose: the record
// macro must be usable in a header (one definition across translation units) and must need
// nothing heavier than Record.h.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "platform/json/Record.h"
#include "platform/json/Value.h"

namespace Networking::Runtime::ClientRequest {

enum class Kind : uint32_t { A = 0, B = 1, C = 2 };

struct Tag {
    std::string label;
    int weight = 1;
    friend bool operator==(const Tag&, const Tag&) = default;
};
TESSEL_JSON_RECORD(Tag, label, weight)

struct Detail {
    std::string note = "none";
    std::vector<int> numbers;
    friend bool operator==(const Detail&, const Detail&) = default;
};
TESSEL_JSON_RECORD(Detail, note, numbers)

// One field of every supported kind; declaration order is deliberately not alphabetical.
struct ProjectItem {
    int id = 0;
    std::string name;
    Kind kind = Kind::A;
    glm::vec3 offset{0.f};
    Detail detail;
    std::vector<Tag> tags;
    bool enabled = false;
    uint8_t level = 7;
    int64_t big = 0;
    uint64_t huge = 0;
    float scale = 1.f;
    double ratio = 0.5;
    glm::vec2 uv{0.f};
    glm::vec4 color{1.f};
    glm::quat rotation{1.f, 0.f, 0.f, 0.f};
    std::vector<std::vector<int>> grid;
    std::vector<bool> flags;
    json::Value extra;
    friend bool operator==(const ProjectItem&, const ProjectItem&) = default;
};
TESSEL_JSON_RECORD(ProjectItem, id, name, kind, offset, detail, tags, enabled, level, big, huge, scale, ratio,
                   uv, color, rotation, grid, flags, extra)

struct Page {
    std::vector<ProjectItem> items;
    friend bool operator==(const Page&, const Page&) = default;
};
TESSEL_JSON_RECORD(Page, items)

// The server's reply envelope.
struct PageReply {
    int code = 0;
    std::string msg;
    Page data;
    friend bool operator==(const PageReply&, const PageReply&) = default;
};
TESSEL_JSON_RECORD(PageReply, code, msg, data)

// More fields than any server record has.
struct Wide {
    int f01 = 1, f02 = 2, f03 = 3, f04 = 4, f05 = 5, f06 = 6, f07 = 7, f08 = 8, f09 = 9;
    int f10 = 10, f11 = 11, f12 = 12, f13 = 13, f14 = 14, f15 = 15, f16 = 16, f17 = 17, f18 = 18;
    int f19 = 19, f20 = 20, f21 = 21, f22 = 22, f23 = 23, f24 = 24, f25 = 25, f26 = 26, f27 = 27;
    int f28 = 28, f29 = 29, f30 = 30, f31 = 31, f32 = 32, f33 = 33, f34 = 34, f35 = 35, f36 = 36;
    int f37 = 37, f38 = 38, f39 = 39, f40 = 40, f41 = 41, f42 = 42, f43 = 43, f44 = 44, f45 = 45;
    friend bool operator==(const Wide&, const Wide&) = default;
};
TESSEL_JSON_RECORD(Wide,
    f01, f02, f03, f04, f05, f06, f07, f08, f09, f10, f11, f12, f13, f14, f15, f16, f17, f18,
    f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35, f36,
    f37, f38, f39, f40, f41, f42, f43, f44, f45)

} // namespace Networking::Runtime::ClientRequest
