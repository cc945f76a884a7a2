#pragma once
// WatermarkManager: the process-wide watermark stamped on every capture and recorded frame.
// Setting it keeps a copy of the image's pixels (RGBA), so the caller's image may go; once
// set it is only ever replaced, never cleared. AddWatermark copies it, pixel for pixel and
// without blending, into the bottom-right corner of an image with 20-pixel margins to the
// right and bottom edges; a watermark reaching past the image is clipped to it.
// Main thread only.
#include "platform/render/Texture.h"

class WatermarkManager {
public:
    static constexpr int Margin = 20;

    // The watermark, or null while none was set.
    static const render::Texture* Watermark();
    static void SetWatermark(const render::Texture& _image);
    // Stamps _tex in place (alpha too when _tex has it), uploads it, and returns it; with no
    // watermark set it returns _tex unchanged.
    static render::Texture* AddWatermark(render::Texture* _tex);

    // Test fixtures only: forget the watermark.
    static void ResetForTesting();
};
