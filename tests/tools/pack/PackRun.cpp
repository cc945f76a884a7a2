/*
 * Helpers for the packer tests: they run the packer binary as a separate process, keep input and
 * output in throwaway folders, and make small pictures and templates to feed it. Tests write
 * files, run the packer, then read single files back or take a snapshot of a whole folder to
 * compare. The pictures depend only on their size, so repeated runs start from equal input.
 */
#include "PackRun.h"

#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "support/ProgramRun.h"

namespace tessel_pack_test {

PackResult RunPack(const std::vector<std::string>& _arguments) {
    const tessel_test::ProgramResult run = tessel_test::RunProgram(TESSEL_PACK_BINARY, _arguments);
    return {run.Code, run.Stdout, run.Stderr};
}

TempFolder::TempFolder() {
    std::random_device seed;
    // Two random numbers in the name keep test processes running at the same time out of each
    // other's folders.
    path = fs::temp_directory_path() / ("tessel-pack-" + std::to_string(seed()) + std::to_string(seed()));
    fs::create_directories(path);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code overload does not throw on a failed removal, which matters because an
    // exception leaving a destructor would end the test program.
    fs::remove_all(path, ignored);
}

void WriteFile(const fs::path& _file, std::string_view _text) {
    fs::create_directories(_file.parent_path());
    // Binary mode keeps line endings and picture bytes exactly as given; an existing file is
    // replaced.
    std::ofstream(_file, std::ios::binary | std::ios::trunc).write(_text.data(), static_cast<std::streamsize>(_text.size()));
}

void WriteFile(const fs::path& _file, const std::vector<std::uint8_t>& _bytes) {
    WriteFile(_file, std::string_view(reinterpret_cast<const char*>(_bytes.data()), _bytes.size()));
}

// A file that cannot be opened gives an empty result, not an error.
std::vector<std::uint8_t> ReadBytes(const fs::path& _file) {
    std::ifstream in(_file, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string ReadText(const fs::path& _file) {
    auto bytes = ReadBytes(_file);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> Snapshot(const fs::path& _folder) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    for (const auto& entry : fs::recursive_directory_iterator(_folder))
        if (entry.is_regular_file())
            files.emplace_back(entry.path().lexically_relative(_folder).generic_string(), ReadBytes(entry.path()));
    // Directory iteration has no fixed order, so without sorting two equal folders could compare
    // as different.
    std::sort(files.begin(), files.end());
    return files;
}

namespace {

std::vector<std::uint8_t> Pattern(unsigned _width, unsigned _height, unsigned _channels) {
    std::vector<std::uint8_t> pixels(static_cast<size_t>(_width) * _height * _channels);
    // Varies along the row and from row to row. With width 16 and 3 channels, byte 48 starts row
    // 1: 48 * 37 = 1776, XOR 11 gives 1787, and the low byte is 251.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>((i * 37) ^ (i / _channels / _width * 11));
    return pixels;
}

} // namespace

std::vector<std::uint8_t> MakePng(unsigned _width, unsigned _height) {
    spng_ctx* context = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(context, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr header{};
    header.width = _width;
    header.height = _height;
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(context, &header);
    auto pixels = Pattern(_width, _height, 3);
    int error = spng_encode_image(context, pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    size_t size = 0;
    // Takes the buffer over from the context, which is why it outlives spng_ctx_free and is
    // released with free below.
    void* buffer = error ? nullptr : spng_get_png_buffer(context, &size, &error);
    spng_ctx_free(context);
    if (!buffer) throw std::runtime_error("cannot encode a PNG");
    std::vector<std::uint8_t> bytes(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + size);
    free(buffer);
    return bytes;
}

std::vector<std::uint8_t> MakeJpeg(unsigned _width, unsigned _height) {
    tjhandle encoder = tjInitCompress();
    auto pixels = Pattern(_width, _height, 3);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // The 0 after the width means rows without padding. The null buffer lets the library allocate,
    // so tjFree must release it.
    const int failed = tjCompress2(encoder, pixels.data(), static_cast<int>(_width), 0, static_cast<int>(_height), TJPF_RGB,
                                   &buffer, &size, TJSAMP_420, 90, 0);
    tjDestroy(encoder);
    if (failed) throw std::runtime_error("cannot encode a JPEG");
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    tjFree(buffer);
    return bytes;
}

// An empty _assetKey leaves out the components altogether. Both arguments go into the JSON
// unescaped, so they must not contain quotes or backslashes.
std::string TemplateText(std::string_view _name, std::string_view _assetKey) {
    std::string components;
    if (!_assetKey.empty())
        components = R"(, "components": [{"type": "Renderer", "fields": {"Model": {"asset": ")" + std::string(_assetKey) + R"("}}}])";
    return R"({"format": "tessel-template", "version": 1, "root": {"name": ")" + std::string(_name) +
           R"(", "transform": {"position": {"x": 0, "y": 1, "z": 0}})" + components + "}}\n";
}

fs::path SourceDir() { return TESSEL_TEST_SOURCE_DIR; }

} // namespace tessel_pack_test
