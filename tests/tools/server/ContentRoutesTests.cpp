/*
 * Checks how the server hands out files below /content/: types, lengths, revalidation by ETag, and
 * the refusal of paths that lead elsewhere. The suite writes a small content tree into a temporary
 * folder, starts one server on it, and compares replies with the files on disk. The last test
 * starts a second server to see how the content address appears in API records.
 */
#include <gtest/gtest.h>

#include "ApiClient.h"

namespace tessel_server_test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Binary, with NUL bytes inside: its length comes from the literal itself.
const std::string kZipBytes = "PK\x03\x04\0\0binary\xff"s;

class ContentRoutesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new TempFolder();
        fs::path content = folder->Path() / "content";
        WriteFile(content / "experiences/castle/android/catalog.json", R"({"format":"tessel-catalog"})");
        WriteFile(content / "experiences/castle/android/castle.zip", kZipBytes);
        WriteFile(content / "nimbo/project/mono/resource/android/referenceimagelibrary.json", R"({"BundleName":"lib"})");
        // Sits next to the content folder, so a single step up reaches it, and the symlink made
        // below leads to it from inside.
        WriteFile(folder->Path() / "outside.txt", "private");
        fs::create_symlink(folder->Path() / "outside.txt", content / "link-out.txt");
        server = new ServerProcess({"--http", "--seed", SampleSeed().string(), "--content", content.string()});
    }
    static void TearDownTestSuite() {
        // The server goes before the folder it serves from.
        delete server;
        delete folder;
        server = nullptr;
        folder = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(server->Started()) << server->Failure(); }
    static inline TempFolder* folder = nullptr;
    static inline ServerProcess* server = nullptr;
};

TEST_F(ContentRoutesTest, FilesOfTheContentFolderAreServedWithTheirType) {
    struct Case {
        const char* Path;
        const char* Type;
    } cases[] = {
        {"experiences/castle/android/catalog.json", "application/json; charset=utf-8"},
        {"experiences/castle/android/castle.zip", "application/zip"},
        {"nimbo/project/mono/resource/android/referenceimagelibrary.json", "application/json; charset=utf-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        // Uses the client directly, as ApiReply does not keep the response headers checked here.
        auto result = MakeClient(*server)->Get((std::string("/content/") + c.Path).c_str());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(result->get_header_value("Content-Type"), c.Type);
        EXPECT_EQ(result->body, ReadFile(folder->Path() / "content" / c.Path));
    }
}

TEST_F(ContentRoutesTest, FilesCarryALengthAndAnETagThatRevalidates) {
    const char* path = "/content/experiences/castle/android/castle.zip";
    auto first = MakeClient(*server)->Get(path);
    ASSERT_TRUE(first);
    // The literal holds 13 bytes. Counting up to the first NUL would give only 4.
    EXPECT_EQ(first->get_header_value("Content-Length"), std::to_string(kZipBytes.size()));
    const std::string etag = first->get_header_value("ETag");
    ASSERT_FALSE(etag.empty());
    // Sending the tag back means the client has this content already, so the answer is 304 without
    // a body.
    auto again = MakeClient(*server)->Get(path, {{"If-None-Match", etag}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    EXPECT_TRUE(again->body.empty());
    auto stale = MakeClient(*server)->Get(path, {{"If-None-Match", "\"other\""}});
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->status, 200);
}

TEST_F(ContentRoutesTest, NothingOutsideTheContentFolderIsServed) {
    // Once decoded, %2e%2e is .. and %2F is a slash, so the first two paths name outside.txt.
    // Existing directories get the same 404 as a missing file.
    for (const char* path : {"/content/%2e%2e/outside.txt", "/content/..%2Foutside.txt", "/content/link-out.txt",
                             "/content/missing.json", "/content/experiences", "/content/"}) {
        SCOPED_TRACE(path);
        ApiReply reply = Get(*server, path);
        EXPECT_EQ(reply.Status, 404) << reply.Text;
        EXPECT_EQ(reply.Text.find("private"), std::string::npos);
    }
}

TEST_F(ContentRoutesTest, ContentUrlOptionRebasesTheUrlsInRecords) {
    // Nothing is fetched from this address; only the text of the record is compared. The option's
    // trailing slash must not be doubled in the result.
    ServerProcess rebased({"--http", "--seed", SampleSeed().string(), "--content-url", "http://127.0.0.1:9/static/"});
    ASSERT_TRUE(rebased.Started()) << rebased.Failure();
    ApiReply reply = Get(rebased, "/api/getProjectDetail?operate_id=1001&lang=en");
    ASSERT_TRUE(reply.Body.is_object()) << reply.Text;
    EXPECT_EQ(reply.Body["data"]["android_resource"]["json"], "http://127.0.0.1:9/static/experiences/castle/android/catalog.json");
}

} // namespace
} // namespace tessel_server_test
