/*
 * Computes SHA-256, CRC-32 and byte counts for memory buffers, chunked streams and files.
 * StreamChecksum feeds each added chunk to all three, and both the one-shot SHA-256 and the file
 * function run through it. Asking for its SHA-256 closes the digest, so every chunk must be added
 * first. Version hashes are cut from the SHA-256 text.
 */
#include "platform/catalog/Checksums.h"

#include <openssl/evp.h>
#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace catalog {

namespace {

std::string Hex(const unsigned char* _bytes, size_t _count) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(_count * 2);
    for (size_t i = 0; i < _count; ++i) {
        // High four bits first, so byte 0x3A becomes "3a".
        out.push_back(digits[_bytes[i] >> 4]);
        out.push_back(digits[_bytes[i] & 0xF]);
    }
    return out;
}

} // namespace

struct StreamChecksum::Digest {
    EVP_MD_CTX* ctx = nullptr;
    bool finished = false;
    std::string hex;
    Digest() {
        ctx = EVP_MD_CTX_new();
        if (!ctx || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("SHA-256: cannot initialise the OpenSSL digest");
    }
    ~Digest() { EVP_MD_CTX_free(ctx); }
};

StreamChecksum::StreamChecksum() : digest(std::make_unique<Digest>()), crc(0) {}
// Defaulted here, where Digest is a complete type, as unique_ptr needs to delete it.
StreamChecksum::~StreamChecksum() = default;
StreamChecksum::StreamChecksum(StreamChecksum&&) noexcept = default;
StreamChecksum& StreamChecksum::operator=(StreamChecksum&&) noexcept = default;

void StreamChecksum::Add(std::span<const std::uint8_t> _bytes) {
    if (digest->finished) throw std::logic_error("StreamChecksum::Add after Sha256Hex");
    // An empty span may hold a null pointer, for which libdeflate_crc32 returns 0 and would wipe
    // the running CRC.
    if (_bytes.empty()) return;
    EVP_DigestUpdate(digest->ctx, _bytes.data(), _bytes.size());
    crc = Crc32Update(crc, _bytes);
    size += _bytes.size();
}

std::string StreamChecksum::Sha256Hex() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
    unsigned int length = 0;
    // OpenSSL can finalise a context only once, so later calls return the stored text.
    if (!digest->finished) {
        EVP_DigestFinal_ex(digest->ctx, out.data(), &length);
        digest->finished = true;
        digest->hex = Hex(out.data(), length);
    }
    return digest->hex;
}

// Start from 0 and pass each result into the next call; chunks then give the same CRC as the
// joined bytes.
std::uint32_t Crc32Update(std::uint32_t _crc, std::span<const std::uint8_t> _bytes) {
    return libdeflate_crc32(_crc, _bytes.data(), _bytes.size());
}

std::uint32_t Crc32(std::span<const std::uint8_t> _bytes) { return Crc32Update(0, _bytes); }

std::string Sha256Hex(std::span<const std::uint8_t> _bytes) {
    StreamChecksum sum;
    sum.Add(_bytes);
    return sum.Sha256Hex();
}

std::string VersionHash(std::span<const std::uint8_t> _bytes) { return VersionHashFromSha256(Sha256Hex(_bytes)); }

std::string VersionHashFromSha256(std::string_view _sha256Hex) {
    // Keeps 32 of the 64 digits, the first 128 bits; shorter input is kept whole, not rejected.
    return ToLowerHex(_sha256Hex.substr(0, std::min<size_t>(32, _sha256Hex.size())));
}

bool IsHexDigits(std::string_view _text, size_t _digits) {
    if (_text.size() != _digits) return false;
    for (char c : _text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string ToLowerHex(std::string_view _text) {
    std::string out(_text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

engine::Result<FileChecksums> ChecksumFile(const std::filesystem::path& _file) {
    std::ifstream in(_file, std::ios::binary);
    if (!in) return engine::Result<FileChecksums>::Failure("cannot open '" + _file.string() + "' for reading");
    StreamChecksum sum;
    std::vector<std::uint8_t> buffer(1 << 16);
    while (in) {
        in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
        // The last read usually falls short and sets the fail bit, yet its bytes count: 70000
        // bytes arrive as 65536, then 4464.
        std::streamsize got = in.gcount();
        if (got > 0) sum.Add(std::span(buffer.data(), static_cast<size_t>(got)));
    }
    // Only bad() signals an error here, since reaching the end also sets fail.
    if (in.bad()) return engine::Result<FileChecksums>::Failure("cannot read '" + _file.string() + "'");
    FileChecksums out;
    out.Size = sum.Size();
    out.Crc32 = sum.Crc32();
    out.Sha256 = sum.Sha256Hex();
    return engine::Result<FileChecksums>::Success(std::move(out));
}

} // namespace catalog
