#include "platform/catalog/detail/EntryReader.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/catalog/Checksums.h"

namespace catalog::detail {

namespace {

constexpr size_t Step = size_t(1) << 20;
// Compressed bytes in flight while inflating: small, as the whole result is already allocated.
constexpr size_t InputStep = size_t(256) << 10;

std::string MoreThanDeclared(size_t _size) {
    return "it holds more than the " + std::to_string(_size) + " bytes it declares";
}

// Whether anything follows the bytes already read; a read error counts as damage too.
std::optional<std::string> RequireEnd(zip_file* _file, size_t _size) {
    std::uint8_t past = 0;
    const zip_int64_t got = zip_fread(_file, &past, 1);
    if (got < 0) return std::string(zip_file_strerror(_file));
    if (got > 0) return MoreThanDeclared(_size);
    return std::nullopt;
}

std::optional<std::string> CompareCrc(std::uint32_t _summed, std::uint32_t _declared) {
    if (_summed == _declared) return std::nullopt;
    char text[96];
    std::snprintf(text, sizeof text, "its bytes sum to CRC-32 0x%08x, it declares 0x%08x", _summed, _declared);
    return std::string(text);
}

struct Inflater {
    z_stream stream{};
    bool ready = false;
    Inflater() { ready = inflateInit2(&stream, -MAX_WBITS) == Z_OK; }
    ~Inflater() {
        if (ready) inflateEnd(&stream);
    }
};

} // namespace

std::optional<std::string> ReadThroughLibzip(zip_file* _file, std::span<std::uint8_t> _into) {
    // Straight into the result in steps, then one byte past the declared size: reading to the
    // end is what makes libzip compare the entry's CRC-32, and a byte past it means the size lied.
    size_t have = 0;
    while (have < _into.size()) {
        const zip_int64_t got = zip_fread(_file, _into.data() + have, std::min(Step, _into.size() - have));
        if (got < 0) return std::string(zip_file_strerror(_file));
        if (got == 0) return std::string();
        have += size_t(got);
    }
    return RequireEnd(_file, _into.size());
}

std::optional<std::string> ReadDeflatedEntry(zip_file* _file, std::uint32_t _crc, std::span<std::uint8_t> _into) {
    Inflater inflater;
    if (!inflater.ready) return std::string("cannot start inflating");
    z_stream& z = inflater.stream;
    std::vector<std::uint8_t> input(InputStep);
    std::uint8_t past = 0;
    std::uint32_t crc = 0;
    size_t have = 0;
    bool inputEnded = false;
    for (;;) {
        if (z.avail_in == 0 && !inputEnded) {
            const zip_int64_t got = zip_fread(_file, input.data(), input.size());
            if (got < 0) return std::string(zip_file_strerror(_file));
            inputEnded = got == 0;
            z.next_in = input.data();
            z.avail_in = uInt(got);
        }
        // Once the declared bytes are in, one byte more: a stream that still writes lied about its size.
        const bool full = have == _into.size();
        z.next_out = full ? &past : _into.data() + have;
        z.avail_out = full ? 1u : uInt(std::min(_into.size() - have, Step));
        const int rc = inflate(&z, Z_NO_FLUSH);
        const size_t wrote = full ? (z.avail_out == 0 ? 1 : 0) : size_t(z.next_out - (_into.data() + have));
        if (full && wrote) return MoreThanDeclared(_into.size());
        if (!full) crc = Crc32Update(crc, _into.subspan(have, wrote));
        have += full ? 0 : wrote;
        if (rc == Z_STREAM_END) break;
        if (rc == Z_MEM_ERROR) return std::string("out of memory while inflating");
        if (rc != Z_OK && rc != Z_BUF_ERROR) return std::string(z.msg ? z.msg : "its deflate stream is broken");
        if (inputEnded && z.avail_in == 0 && wrote == 0) return std::string();  // cut short
    }
    if (have != _into.size()) return std::string();
    return CompareCrc(crc, _crc);
}

} // namespace catalog::detail
