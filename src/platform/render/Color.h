#pragma once
// render::Color32 (8-bit channels) and render::Color (float channels, 0..1), the pixel
// value types of textures. Conversions round to nearest and clamp to 0..1.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace render {

struct Color32 {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Color32&, const Color32&) = default;
};

struct Color {
    float r = 0.f, g = 0.f, b = 0.f, a = 0.f;
    friend bool operator==(const Color&, const Color&) = default;
};

inline uint8_t ToByte(float _channel) {
    return static_cast<uint8_t>(std::lround(std::clamp(_channel, 0.f, 1.f) * 255.f));
}
inline Color32 ToColor32(const Color& _c) { return {ToByte(_c.r), ToByte(_c.g), ToByte(_c.b), ToByte(_c.a)}; }
inline Color ToColor(const Color32& _c) {
    return {_c.r / 255.f, _c.g / 255.f, _c.b / 255.f, _c.a / 255.f};
}

} // namespace render
