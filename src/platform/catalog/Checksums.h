#pragma once
// Checksums of packages: CRC-32 (libdeflate's, several times zlib's speed), SHA-256 (OpenSSL EVP) and the 128-bit version hash.
//
// The version hash of a package is the first 16 bytes of the SHA-256 of the package file's
// bytes, written as 32 lower-case hex digits (so it is the first 32 digits of the SHA-256
// hex). Writers use it as the catalog's `hash`; readers only compare it, so catalogs written
// by other tools may use any 128-bit version they like.
//
// All functions are pure and thread-safe; the accumulators are single-thread objects.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/engine/Result.h"

namespace catalog {

std::uint32_t Crc32(std::span<const std::uint8_t> _bytes);
// Continues a CRC-32 (start from 0) with more bytes.
std::uint32_t Crc32Update(std::uint32_t _crc, std::span<const std::uint8_t> _bytes);
std::string Sha256Hex(std::span<const std::uint8_t> _bytes);    // 64 lower-case hex digits
std::string VersionHash(std::span<const std::uint8_t> _bytes);  // 32 lower-case hex digits
std::string VersionHashFromSha256(std::string_view _sha256Hex); // its first 32 digits

// True when _text is exactly _digits hex digits (either case).
bool IsHexDigits(std::string_view _text, size_t _digits);
std::string ToLowerHex(std::string_view _text);

// Incremental CRC-32 and SHA-256 of a byte stream (downloads, files read in chunks).
class StreamChecksum {
public:
    StreamChecksum();
    ~StreamChecksum();
    StreamChecksum(StreamChecksum&&) noexcept;
    StreamChecksum& operator=(StreamChecksum&&) noexcept;

    void Add(std::span<const std::uint8_t> _bytes);
    std::uint64_t Size() const { return size; }
    std::uint32_t Crc32() const { return crc; }
    std::string Sha256Hex(); // finishes the stream; Add must not follow

private:
    struct Digest;
    std::unique_ptr<Digest> digest;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};

struct FileChecksums {
    std::uint64_t Size = 0;
    std::uint32_t Crc32 = 0;
    std::string Sha256; // 64 lower-case hex digits
};

// Reads the file in chunks; fails naming the file when it cannot be read.
engine::Result<FileChecksums> ChecksumFile(const std::filesystem::path& _file);

} // namespace catalog
