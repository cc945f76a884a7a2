#pragma once
// Helpers for the tessel-pack tests: run the real binary, temporary folders, files, and
// small real PNG/JPEG images.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tessel_pack_test {

namespace fs = std::filesystem;

struct PackResult {
    int Code = -1;  // exit status; -1 when it did not exit normally
    std::string Stdout;
    std::string Stderr;
};

// Runs tessel-pack with _arguments and waits for it.
PackResult RunPack(const std::vector<std::string>& _arguments);

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& Path() const { return path; }
    fs::path operator/(std::string_view _name) const { return path / _name; }

private:
    fs::path path;
};

void WriteFile(const fs::path& _file, std::string_view _text);
void WriteFile(const fs::path& _file, const std::vector<std::uint8_t>& _bytes);
std::vector<std::uint8_t> ReadBytes(const fs::path& _file);
std::string ReadText(const fs::path& _file);

// Every file under _folder (relative path -> bytes).
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> Snapshot(const fs::path& _folder);

std::vector<std::uint8_t> MakePng(unsigned _width, unsigned _height);
std::vector<std::uint8_t> MakeJpeg(unsigned _width, unsigned _height);

// A minimal template document whose root is _name, optionally with one component whose
// field "Model" references _assetKey.
std::string TemplateText(std::string_view _name, std::string_view _assetKey = {});

fs::path SourceDir();  // the project's source folder

} // namespace tessel_pack_test
