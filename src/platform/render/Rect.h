#pragma once
// render::Rect (float) and render::RectInt (pixels): rectangles with the origin at the
// bottom-left, x to the right, y upwards.
namespace render {

struct Rect {
    float X = 0.f, Y = 0.f, Width = 0.f, Height = 0.f;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct RectInt {
    int X = 0, Y = 0, Width = 0, Height = 0;
    friend bool operator==(const RectInt&, const RectInt&) = default;
};

} // namespace render
