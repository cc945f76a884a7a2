/*
 * Walks the bytes once, letting each lead byte fix the sequence length and the allowed range of
 * the second byte; empty text passes.
 */
#include "Utf8.h"

namespace tessel_server {

bool IsUtf8(std::string_view _text) {
    size_t i = 0;
    while (i < _text.size()) {
        const auto lead = static_cast<unsigned char>(_text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        unsigned char low = 0x80, high = 0xbf;  // range of the second byte
        // 0xc0 and 0xc1 are left out because they could only start overlong forms of ASCII.
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            if (lead == 0xe0) low = 0xa0;   // overlong
            if (lead == 0xed) high = 0x9f;  // surrogates
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            if (lead == 0xf0) low = 0x90;   // overlong
            if (lead == 0xf4) high = 0x8f;  // above U+10FFFF
        } else {
            return false;
        }
        // Refuses a sequence cut off by the end of the text, before the loop below reads its
        // bytes.
        if (_text.size() - i < length) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(_text[i + k]);
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xbf)) return false;
        }
        i += length;
    }
    return true;
}

} // namespace tessel_server
