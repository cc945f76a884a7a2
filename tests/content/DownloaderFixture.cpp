/*
 * Publishes bundles of an exact size, records the downloader's events as text lines, and runs the
 * engine that drives both. PublishBundle packs a noise payload, derives checksums, hash and file
 * name from the finished zip, and writes the package and its catalog into the folder the server
 * serves. EventTrace listens to one downloader for as long as the trace lives. DownloaderTest
 * shares one server per suite, while settings, engine and device cache are new for each test. Its
 * destructor empties the process-wide registry and resets the current settings before the members
 * they refer to are destroyed.
 */
#include "DownloaderFixture.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "content/AddressableJobs.h"
#include "platform/catalog/Asset.h"
#include "platform/catalog/Checksums.h"
#include "platform/catalog/PackageArchive.h"
#include "platform/engine/SceneObject.h"

namespace tessel_test {

namespace fs = std::filesystem;

// Each byte is the low 8 bits of one generator output. The standard fixes the mt19937 sequence, so
// a seed gives the same bytes everywhere, and a shorter result is the beginning of a longer one.
std::vector<std::uint8_t> Noise(size_t _size, std::uint32_t _seed) {
    std::mt19937 random(_seed);
    std::vector<std::uint8_t> bytes(_size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

namespace {

std::vector<std::uint8_t> ReadAll(const fs::path& _file) {
    std::ifstream in(_file, std::ios::binary);
    // Stream buffer iterators copy raw bytes without skipping whitespace. A file that cannot be
    // opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Deflate stores incompressible data, so the zip grows one byte per payload byte (plus a
// block header every 64 KiB): a few corrections reach the exact size.
std::vector<std::uint8_t> PackageOfSize(const std::string& _path, size_t _target, std::vector<std::uint8_t>& _payload,
                                        const fs::path& _scratch) {
    // The first guess leaves 200 bytes for the zip's own structures. With a target of 100000 the
    // payload starts at 99800; if that zip has 99950 bytes, the miss is 50 and the next payload
    // has 99850. The length is signed, so a target of 200 or less skips the loop and ends in the
    // throw instead of wrapping around.
    long long length = static_cast<long long>(_target) - 200;
    for (int attempt = 0; attempt < 40 && length > 0; ++attempt) {
        _payload = Noise(static_cast<size_t>(length), static_cast<std::uint32_t>(_target));
        auto written = catalog::PackageArchive::Write(_scratch, {catalog::PackageFile{_path, _payload}});
        if (!written) throw std::runtime_error("package writer: " + written.Error());
        std::vector<std::uint8_t> bytes = ReadAll(_scratch);
        // The payload passed out is the one just packed, so it matches the returned bytes.
        if (bytes.size() == _target) return bytes;
        const long long miss = static_cast<long long>(_target) - static_cast<long long>(bytes.size());
        // The first 20 corrections add the whole miss. If the size still jumps back and forth
        // around the target, later ones move by a single byte.
        length += attempt < 20 ? miss : (miss > 0 ? 1 : -1);
    }
    throw std::runtime_error("cannot build a package of exactly " + std::to_string(_target) + " bytes");
}

void WriteAll(const fs::path& _file, const std::vector<std::uint8_t>& _bytes) {
    fs::create_directories(_file.parent_path());
    std::ofstream out(_file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(_bytes.data()), static_cast<std::streamsize>(_bytes.size()));
}

} // namespace

PublishedBundle PublishBundle(const fs::path& _contentFolder, const std::string& _origin, const std::string& _name,
                              size_t _packageBytes) {
    PublishedBundle bundle;
    bundle.Name = _name;
    const fs::path folder = _contentFolder / _name;
    fs::create_directories(folder);
    const std::string assetPath = "data/" + _name + ".bin";
    std::vector<std::uint8_t> bytes = PackageOfSize(assetPath, _packageBytes, bundle.Payload, folder / "build.zip.tmp");
    // The scratch zip was built inside the served folder, so it is removed before the real package
    // is written.
    fs::remove(folder / "build.zip.tmp");

    catalog::PackageEntry& entry = bundle.Entry;
    entry.Name = _name;
    // Size, checksums and hash all come from the same final bytes, so the catalog entry describes
    // exactly the file that is served.
    entry.Size = bytes.size();
    entry.Crc32 = catalog::Crc32(bytes);
    entry.Sha256 = catalog::Sha256Hex(bytes);
    entry.Hash = catalog::VersionHash(bytes);
    // A hash starting with "0123abcd" makes bundle "fort" into "fort-0123abcd.zip". Publishing the
    // name again with other content gives a new package file beside the old one, while
    // catalog.json is replaced. The URL is relative to the catalog.
    entry.Url = _name + "-" + entry.Hash.substr(0, 8) + ".zip";
    bundle.PackageFile = folder / entry.Url;
    WriteAll(bundle.PackageFile, bytes);

    catalog::CatalogDocument document;
    document.Platform = "android";
    document.Packages = {entry};
    document.Assets = {{_name, "mesh", _name, assetPath}};
    const std::string text = document.Write();
    // The catalog is written after its package, so it does not name a file that is yet to be
    // created.
    WriteAll(folder / "catalog.json", std::vector<std::uint8_t>(text.begin(), text.end()));

    bundle.CatalogUrl = _origin + "/content/" + _name + "/catalog.json";
    bundle.PackageUrl = _origin + "/content/" + _name + "/" + entry.Url;
    return bundle;
}

// ---- EventTrace ----

EventTrace::EventTrace(Commom::AssetsDownloader& _downloader) : downloader(_downloader) {
    // The observers hold this object's address, and the destructor uses the downloader again, so
    // the trace has to be destroyed before the downloader.
    downloader.DownloadStartObservers.Add(this, &EventTrace::OnStart);
    downloader.DownloadingObservers.Add(this, &EventTrace::OnProgress);
    downloader.DownloadFinishedObservers.Add(this, &EventTrace::OnFinished);
    downloader.DownloadErrorObservers.Add(this, &EventTrace::OnError);
}

EventTrace::~EventTrace() {
    downloader.DownloadStartObservers.Remove(this, &EventTrace::OnStart);
    downloader.DownloadingObservers.Remove(this, &EventTrace::OnProgress);
    downloader.DownloadFinishedObservers.Remove(this, &EventTrace::OnFinished);
    downloader.DownloadErrorObservers.Remove(this, &EventTrace::OnError);
}

void EventTrace::OnStart(Commom::AssetsDownloader& _sender, const Commom::EventArgs& _args) {
    EXPECT_EQ(&_sender, &downloader);
    // The cast is to a reference, so arguments of another type throw std::bad_cast instead of
    // being misread. The other handlers rely on this too.
    auto& args = dynamic_cast<const Commom::DownloadStartEventArgs&>(_args);
    std::ostringstream line;
    line << "start " << (args.IsLoadFromCache ? "true" : "false") << " " << args.DownloadFileSize;
    Lines.push_back(line.str());
}

void EventTrace::OnProgress(Commom::AssetsDownloader& _sender, const Commom::EventArgs& _args) {
    EXPECT_EQ(&_sender, &downloader);
    auto& args = dynamic_cast<const Commom::DownloadingEventArgs&>(_args);
    EXPECT_GE(args.DownloadPercent, 0.0f);
    EXPECT_LE(args.DownloadPercent, 1.0f);
    // The line is the bare word, one per event; the percentage, a fraction from 0 to 1, is only
    // range-checked above.
    Lines.push_back("progress");
}

void EventTrace::OnFinished(Commom::AssetsDownloader& _sender, const Commom::EventArgs& _args) {
    EXPECT_EQ(&_sender, &downloader);
    Lines.push_back("finished " + dynamic_cast<const Commom::DownloadFinishedEventArgs&>(_args).DownloadFileName);
    ++Finished;
}

void EventTrace::OnError(Commom::AssetsDownloader& _sender, const Commom::EventArgs& _args) {
    EXPECT_EQ(&_sender, &downloader);
    Lines.push_back("error " + dynamic_cast<const Commom::DownloadErrorEventArgs&>(_args).ErrorMessage);
    ++Errors;
}

// ---- DownloaderTest ----

void DownloaderTest::SetUpTestSuite() {
    // The folder comes first because its path is part of the server's command line. Teardown goes
    // the other way, so the server is deleted before the folder it serves.
    content = new tessel_server_test::TempFolder();
    server = new tessel_server_test::ServerProcess(
        {"--seed", tessel_server_test::SampleSeed().string(), "--content", content->Path().string(), "--faults"});
}

void DownloaderTest::TearDownTestSuite() {
    delete server;
    server = nullptr;
    delete content;
    content = nullptr;
}

DownloaderTest::DownloaderTest() {
    // ASSERT macros return from the function, which a constructor does not allow, so a server that
    // did not start is reported by throwing.
    if (!server->Started()) throw std::runtime_error(server->Failure());
    config.SetList("ExtraCaCertificates", {CaFile().string()});
    config.Set("ContentBaseUrl", Origin() + "/content");
    settings::Settings::SetCurrent(&config);
    // The cache lies in this test's own scratch folder, so no package fetched by an earlier test
    // can be found in it.
    catalogs.SetCacheFolders(scratch.Path() / "cache/packages", scratch.Path() / "cache/tmp");
    host = engine::SceneObject::Create("Entry")->AddComponent<ProgressHost>();
}

DownloaderTest::~DownloaderTest() {
    // The registry outlives engines: give back what this test registered while its engine runs.
    Commom::AddressableJobs::GetInstance().CleanAsyncOpHandles();
    Commom::AddressableJobs::GetInstance().CleanGameObjects(false);
    // The current settings point at a member of this fixture, so the pointer is cleared before
    // that member is destroyed.
    settings::Settings::SetCurrent(nullptr);
}

bool DownloaderTest::StepUntil(const std::function<bool()>& _done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is tested before the first step, so one that already holds costs no frame. It
    // is also tested after the last step, before the deadline can end the wait.
    while (!_done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        engine.Step();
        if (!_done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void DownloaderTest::StepFrames(int _frames) {
    for (int i = 0; i < _frames; ++i) {
        engine.Step();
        // The pause makes the frames take real time, at least 10 ms for 10 frames, in which
        // transfers can move on.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::string DownloaderTest::LoadBundle(const PublishedBundle& _bundle, size_t* _bytes) {
    auto load = catalogs.LoadAssetAsync<catalog::MeshAsset>(_bundle.Name);
    if (!StepUntil([&] { return load.IsDone(); })) return "the load never completed";
    if (load.Status() != catalog::OperationStatus::Succeeded) return load.OperationException();
    // Size and bytes are read before the release, while the load still holds the asset.
    if (_bytes) *_bytes = load.Result()->GetSize();
    // A mismatch fails the test without stopping it, and the returned text is still empty.
    EXPECT_EQ(load.Result()->GetBytes(), _bundle.Payload);
    load.Release();
    return {};
}

} // namespace tessel_test
