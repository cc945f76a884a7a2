/*
 * Checks the checksum functions and the zip packages built on them: writing, path rules, reading
 * back and refusing damaged entries. Most tests write a small archive to a temporary folder, open
 * it and read an entry. The damage tests patch bytes of the finished file in between, through
 * helpers that rewrite a field in both zip headers. Opening is expected to succeed even then,
 * because an entry's content is judged when it is read. An archive must be closed before its file
 * is patched, and reopened to see the change.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include <zip.h>

#include "platform/catalog/Checksums.h"
#include "platform/catalog/PackageArchive.h"
#include "CatalogTestSupport.h"

namespace {

using catalog::PackageArchive;
using catalog::PackageFile;

// Reads the file in binary so that bytes compare exactly. A file that cannot be opened yields an
// empty vector and not an error.
std::vector<std::uint8_t> FileBytes(const std::filesystem::path& _file) {
    std::ifstream in(_file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Checksums, KnownValues) {
    const std::string text = "abc";
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    EXPECT_EQ(catalog::Crc32(bytes), 0x352441C2u);
    EXPECT_EQ(catalog::Sha256Hex(bytes), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The version hash is the first 32 of the 64 hex digits of the SHA-256.
    EXPECT_EQ(catalog::VersionHash(bytes), "ba7816bf8f01cfea414140de5dae2223");
    catalog::StreamChecksum stream;
    // Splitting "abc" into "a" and "bc" must give the same sums as one call, so callers may feed
    // pieces of whatever size they have.
    stream.Add(bytes.subspan(0, 1));
    stream.Add(bytes.subspan(1));
    EXPECT_EQ(stream.Crc32(), 0x352441C2u);
    EXPECT_EQ(stream.Sha256Hex(), catalog::Sha256Hex(bytes));
}

TEST(PackageArchive, PathRules) {
    struct Case {
        const char* path;
        const char* normal; // nullptr: refused
    };
    // "." and "a/.." are refused because nothing is left to name once they are resolved.
    // "a/../../x" steps into a and then climbs two levels, ending above the root.
    const Case cases[] = {{"a/b.png", "a/b.png"}, {"./a//b.png", "a/b.png"}, {"a/./b", "a/b"},
                          {"../x", nullptr},      {"a/../../x", nullptr},   {"a/..", nullptr},
                          {"/etc/passwd", nullptr}, {"C:/x", nullptr},      {"a\\b", nullptr},
                          {"", nullptr},          {".", nullptr}};
    for (const auto& c : cases) {
        auto result = PackageArchive::NormalisePath(c.path);
        if (c.normal) {
            ASSERT_TRUE(result) << c.path << ": " << result.Error();
            EXPECT_EQ(result.Value(), c.normal);
        } else {
            EXPECT_FALSE(result) << c.path;
        }
    }
}

TEST(PackageArchive, WritesDeterministicallyAndReadsBack) {
    tessel_test::TempDir dir;
    std::vector<PackageFile> files = {PackageFile::FromText("b/two.txt", "two"), PackageFile::FromText("one.txt", "one")};
    ASSERT_TRUE(PackageArchive::Write(dir / "p1.zip", files));
    // The same files in reverse order must produce the same bytes, so the writer cannot depend on
    // the order it is given. Entries come back sorted by path.
    std::reverse(files.begin(), files.end());
    ASSERT_TRUE(PackageArchive::Write(dir / "p2.zip", files));
    EXPECT_EQ(FileBytes(dir / "p1.zip"), FileBytes(dir / "p2.zip"));

    auto archive = PackageArchive::Open(dir / "p1.zip");
    ASSERT_TRUE(archive) << archive.Error();
    EXPECT_EQ(archive->Entries(), (std::vector<std::string>{"b/two.txt", "one.txt"}));
    // Reading normalises the requested path as writing does, so "./b/two.txt" finds "b/two.txt".
    EXPECT_EQ(archive->ReadText("./b/two.txt").Value(), "two");
    EXPECT_FALSE(archive->Read("missing.txt"));
    auto escaped = archive->Read("b/../../one.txt");
    ASSERT_FALSE(escaped);
    EXPECT_NE(escaped.Error().find("leaves the package root"), std::string::npos);
}

TEST(PackageArchive, RefusesDuplicateAndEscapingPathsWhenWriting) {
    tessel_test::TempDir dir;
    // The two names differ as text, but "./a" normalises to "a", so duplicates have to be looked
    // for after normalising. A refused write leaves no file behind.
    EXPECT_FALSE(PackageArchive::Write(dir / "d.zip", {PackageFile::FromText("a", "1"), PackageFile::FromText("./a", "2")}));
    EXPECT_FALSE(std::filesystem::exists(dir / "d.zip"));
    EXPECT_FALSE(PackageArchive::Write(dir / "e.zip", {PackageFile::FromText("../a", "1")}));
}

TEST(PackageArchive, EmptyPackageIsAValidArchive) {
    tessel_test::TempDir dir;
    ASSERT_TRUE(PackageArchive::Write(dir / "empty.zip", {}));
    auto archive = PackageArchive::Open(dir / "empty.zip");
    ASSERT_TRUE(archive) << archive.Error();
    EXPECT_TRUE(archive->Entries().empty());
}

TEST(PackageArchive, DamagedEntryFailsToRead) {
    tessel_test::TempDir dir;
    std::string body(4000, 'x');
    ASSERT_TRUE(PackageArchive::Write(dir / "p.zip", {PackageFile::FromText("big.txt", body)}));
    auto bytes = FileBytes(dir / "p.zip");
    // A local header has 30 fixed bytes, then the 7 of "big.txt", so without extra fields the data
    // begins at 37 and byte 40 lies just inside it.
    bytes[40] ^= 0xFF; // inside the compressed data of the only entry
    {
        std::ofstream out(dir / "p.zip", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The central directory at the end of the file is untouched, so opening works and the damage
    // shows only on Read.
    auto archive = PackageArchive::Open(dir / "p.zip");
    ASSERT_TRUE(archive) << archive.Error();
    EXPECT_FALSE(archive->Read("big.txt"));
}

void WriteBytes(const std::filesystem::path& _file, const std::vector<std::uint8_t>& _bytes) {
    std::ofstream out(_file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(_bytes.data()), static_cast<std::streamsize>(_bytes.size()));
}

// Rewrites a 4-byte field of both the local and the central header of a one-entry zip.
void RewriteHeaders(const std::filesystem::path& _file, size_t _localAt, size_t _centralAt, std::uint32_t _value) {
    auto bytes = FileBytes(_file);
    auto put = [&](size_t _at) {
        // Zip fields are little-endian, lowest byte first: 4001 is 0x0FA1 and is stored as A1 0F
        // 00 00.
        for (int i = 0; i < 4; ++i) bytes[_at + i] = static_cast<std::uint8_t>(_value >> (8 * i));
    };
    // The first local header starts at byte 0 of the file, so its field offset is also the file
    // offset. This holds only for the first entry.
    put(_localAt);
    // The signature that opens a central directory record. The first match is taken, which relies
    // on the compressed data before it not containing these four bytes.
    const std::uint8_t central[] = {'P', 'K', 1, 2};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(central), std::end(central));
    // ASSERT returns from this helper only, and needs it to return void; the calling test carries
    // on with the file unpatched.
    ASSERT_NE(at, bytes.end());
    put(static_cast<size_t>(at - bytes.begin()) + _centralAt);
    WriteBytes(_file, bytes);
}
// The uncompressed size is at offset 22 of the local header and 24 of the central one. The CRC-32
// below is at 14 and 16. Both copies are changed so that the headers still agree with each other.
void DeclareSize(const std::filesystem::path& _file, std::uint32_t _size) { RewriteHeaders(_file, 22, 24, _size); }
void DeclareCrc(const std::filesystem::path& _file, std::uint32_t _crc) { RewriteHeaders(_file, 14, 16, _crc); }

// The declared size decides what a read allocates, and a deflate stream may expand far
// beyond its bytes: both are bounded before and while reading.
TEST(PackageArchive, EntrySizesAreBoundedBeforeAndWhileReading) {
    tessel_test::TempDir dir;
    const std::string zeros(1 << 20, '\0');  // deflates about 1000:1, close to deflate's limit
    struct Case {
        const char* Name;
        // 200 MB is below the default limit of 268435456 bytes, so that row gets past the limit
        // and is refused because its few compressed bytes could not expand that far. 0xF0000000 is
        // 4026531840 and already fails the limit.
        std::uint32_t Declared;  // 0: as written
        std::uint64_t Limit;
        const char* Error;       // nullptr: reads back
    } cases[] = {
        {"honest, within the limit", 0, PackageArchive::DefaultMaxEntrySize, nullptr},
        {"honest, over the limit", 0, 512 << 10,
         "package 'p.zip': entry 'z.bin' declares 1048576 bytes, more than the limit of 524288"},
        {"claims more than its bytes can hold", 200u << 20, PackageArchive::DefaultMaxEntrySize,
         "package 'p.zip': entry 'z.bin' is damaged: it declares 209715200 bytes, more than its "},
        {"claims 4 GB", 0xF0000000u, PackageArchive::DefaultMaxEntrySize,
         "package 'p.zip': entry 'z.bin' declares 4026531840 bytes, more than the limit of 268435456"},
        {"holds more than it declares", 100, PackageArchive::DefaultMaxEntrySize, "package 'p.zip': entry 'z.bin' is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Written afresh for every row, so a patched header does not carry over into the next one.
        ASSERT_TRUE(PackageArchive::Write(dir / "p.zip", {PackageFile::FromText("z.bin", zeros)}));
        if (c.Declared) DeclareSize(dir / "p.zip", c.Declared);
        // The limit is handed over here but applied per entry on reading, so even the oversized
        // rows open.
        auto archive = PackageArchive::Open(dir / "p.zip", c.Limit);
        ASSERT_TRUE(archive) << archive.Error();
        auto read = archive->ReadText("z.bin");
        if (!c.Error) {
            ASSERT_TRUE(read) << read.Error();
            EXPECT_EQ(read.Value(), zeros);
        } else {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.Error().rfind(c.Error, 0), 0u) << read.Error();
        }
    }
}

// A one-entry zip written by libzip with the given method (the packager always deflates;
// other tools store).
void WriteWithMethod(const std::filesystem::path& _file, const std::vector<std::uint8_t>& _bytes, zip_int32_t _method) {
    int code = 0;
    zip_t* zip = zip_open(_file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(zip, nullptr);
    // The final 0 tells libzip not to free the buffer. It does not copy it either, so the caller's
    // vector has to live until zip_close has read it.
    zip_source_t* source = zip_source_buffer(zip, _bytes.data(), _bytes.size(), 0);
    const zip_int64_t at = zip_file_add(zip, "e.bin", source, 0);
    ASSERT_GE(at, 0);
    ASSERT_EQ(zip_set_file_compression(zip, zip_uint64_t(at), _method, 0), 0);
    // libzip writes the archive only now; before this call succeeds there is no finished file to
    // open.
    ASSERT_EQ(zip_close(zip), 0);
}

// Stored and deflated entries of every size class read back whole, and an entry whose bytes do
// not sum to the CRC-32 it declares is refused, whichever way it was written.
TEST(PackageArchive, StoredAndDeflatedEntriesReadBackAndAWrongCrcIsRefused) {
    tessel_test::TempDir dir;
    // The fixed seed gives the same noise on every run, so a failure can be repeated. Noise hardly
    // compresses, while the text shrinks a great deal.
    std::mt19937 random(7);
    std::vector<std::uint8_t> noise(3u << 20), text(5u << 20);
    for (auto& b : noise) b = std::uint8_t(random());
    // The index stays within 0 to 6, the seven characters of "tessel ", and never reaches the
    // literal's terminating zero.
    for (size_t i = 0; i < text.size(); ++i) text[i] = std::uint8_t("tessel "[i % 7]);
    const struct {
        const char* Name;
        const std::vector<std::uint8_t>* Bytes;
    } contents[] = {{"empty", nullptr}, {"3 MB of noise", &noise}, {"5 MB of text", &text}};
    const std::vector<std::uint8_t> none;
    for (zip_int32_t method : {ZIP_CM_STORE, ZIP_CM_DEFLATE})
        for (const auto& c : contents) {
            SCOPED_TRACE(std::string(c.Name) + (method == ZIP_CM_STORE ? ", stored" : ", deflated"));
            const auto& bytes = c.Bytes ? *c.Bytes : none;
            WriteWithMethod(dir / "p.zip", bytes, method);
            {
                // The inner block closes this archive before the file underneath it is rewritten.
                auto archive = PackageArchive::Open(dir / "p.zip");
                ASSERT_TRUE(archive) << archive.Error();
                auto read = archive->Read("e.bin");
                ASSERT_TRUE(read) << read.Error();
                EXPECT_TRUE(read.Value() == bytes);
            }
            if (bytes.empty()) continue;  // nothing to sum
            // Flipping one bit of the true CRC guarantees a wrong value, while the data itself
            // stays intact.
            DeclareCrc(dir / "p.zip", catalog::Crc32(bytes) ^ 0x10u);
            auto archive = PackageArchive::Open(dir / "p.zip");
            ASSERT_TRUE(archive) << archive.Error();
            auto read = archive->Read("e.bin");
            ASSERT_FALSE(read);
            EXPECT_EQ(read.Error().rfind("package 'p.zip': entry 'e.bin' is damaged: ", 0), 0u) << read.Error();
        }
}

// A deflate stream that ends before the size its entry declares is refused.
TEST(PackageArchive, AnEntryHoldingLessThanItDeclaresIsRefused) {
    tessel_test::TempDir dir;
    ASSERT_TRUE(PackageArchive::Write(dir / "p.zip", {PackageFile::FromText("z.bin", std::string(4000, 'x'))}));
    // One byte more than the 4000 stored: small enough to be plausible for the compressed size, so
    // the shortfall is found only by decompressing.
    DeclareSize(dir / "p.zip", 4001);
    auto archive = PackageArchive::Open(dir / "p.zip");
    ASSERT_TRUE(archive) << archive.Error();
    auto read = archive->Read("z.bin");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.Error(), "package 'p.zip': entry 'z.bin' is damaged");
}

} // namespace
