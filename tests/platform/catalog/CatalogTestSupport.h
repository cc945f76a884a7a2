/*
 * Puts real package and catalog files on disk and drives the engine by hand until asynchronous
 * work is done. BuildPackage returns the entry to place in a CatalogDocument, WriteCatalog checks
 * and writes that document, and CatalogTest supplies the folder, settings, engine and system that
 * load it. Work that needs the main thread advances only while the engine is stepped, so tests
 * call Wait before reading a result. Tests that must destroy the engine midway use TempDir and the
 * builders without the fixture.
 */
#pragma once
// Test support for the catalog system: temporary folders, packages built with the package
// writer, catalogs written with the catalog writer, and a stepped engine with the catalog
// system pointed at a private device cache.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/catalog/CatalogDocument.h"
#include "platform/catalog/CatalogSystem.h"
#include "platform/catalog/Checksums.h"
#include "platform/catalog/PackageArchive.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/settings/Settings.h"

namespace tessel_test {

class TempDir {
public:
    TempDir() {
        std::random_device seed;
        // Two random numbers keep the folders of test processes running side by side apart.
        path = std::filesystem::temp_directory_path() / ("tessel-catalog-" + std::to_string(seed()) + std::to_string(seed()));
        std::filesystem::create_directories(path);
    }
    ~TempDir() {
        // The overload taking an error code does not throw for a file it cannot delete, which
        // matters in a destructor; the folder is then left behind.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    // A copy would delete the folder while the original still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path; }
    std::filesystem::path operator/(const std::string& _name) const { return path / _name; }

private:
    std::filesystem::path path;
};

// A file that cannot be opened gives an empty vector, not an error.
inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& _file) {
    std::ifstream in(_file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& _file, const std::vector<std::uint8_t>& _bytes) {
    std::filesystem::create_directories(_file.parent_path());
    std::ofstream out(_file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(_bytes.data()), static_cast<std::streamsize>(_bytes.size()));
}

// Writes _folder/<name>.zip and returns its catalog entry (url: the file name).
inline catalog::PackageEntry BuildPackage(const std::filesystem::path& _folder, const std::string& _name,
                                          std::vector<catalog::PackageFile> _files,
                                          std::vector<std::string> _dependencies = {}) {
    std::filesystem::create_directories(_folder);
    const auto file = _folder / (_name + ".zip");
    auto written = catalog::PackageArchive::Write(file, std::move(_files));
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(written) << written.Error();
    // Size and checksums are taken from the bytes read back, so the entry describes the file as it
    // is on disk.
    auto bytes = ReadBytes(file);
    catalog::PackageEntry entry;
    entry.Name = _name;
    entry.Url = _name + ".zip";
    entry.Size = bytes.size();
    entry.Crc32 = catalog::Crc32(bytes);
    entry.Sha256 = catalog::Sha256Hex(bytes);
    entry.Hash = catalog::VersionHash(bytes);
    entry.Dependencies = std::move(_dependencies);
    return entry;
}

inline std::filesystem::path WriteCatalog(const std::filesystem::path& _file, const catalog::CatalogDocument& _document) {
    auto valid = _document.Validate(_file.string());
    // An invalid document is reported as a test failure but is still written.
    EXPECT_TRUE(valid) << valid.Error();
    std::string text = _document.Write();
    WriteBytes(_file, std::vector<std::uint8_t>(text.begin(), text.end()));
    return _file;
}

inline const std::string kTemplate =
    R"({"format": "tessel-template", "version": 1, "root": {"name": "Fort", "children": [{"name": "Tower"}]}})";

class CatalogTest : public ::testing::Test {
protected:
    CatalogTest() {
        settings.Set("AllowLocalContent", "true");
        settings::Settings::SetCurrent(&settings);
        system.SetCacheFolders(dir / "cache/packages", dir / "cache/tmp");
    }
    // Runs before the members are destroyed, so the current settings never point at a dead object.
    ~CatalogTest() override { settings::Settings::SetCurrent(nullptr); }

    // Steps the engine until _done answers true; workers and sockets run in real time, so
    // this waits in small sleeps (not a timing assertion: the limit only stops a hang).
    bool StepUntil(const std::function<bool()>& _done) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!_done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            engine.Step();
            // Asked again after the step, so a finished operation returns without a further sleep;
            // _done therefore runs up to twice a pass.
            if (!_done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // A failed ASSERT leaves only this helper, so after a timeout the calling test goes on and
    // should check the status itself.
    template <class H>
    void Wait(const H& _handle) {
        ASSERT_TRUE(StepUntil([&] { return _handle.IsDone(); })) << _handle.Description() << " never completed";
    }

    // Declared first and so destroyed last: the engine is gone before its folder is deleted.
    TempDir dir;
    settings::Settings settings;
    engine::Engine engine;
    // Destroyed before the engine, so it does not catch what the engine logs while shutting down.
    engine::LogCapture log;
    catalog::CatalogSystem& system = engine.GetSubsystem<catalog::CatalogSystem>();
};

} // namespace tessel_test
