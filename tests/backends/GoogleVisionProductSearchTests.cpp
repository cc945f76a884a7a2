// The product search against a loopback "/v1/images:annotate": the request text, the raw reply,
// failures of the task, and the scene component that runs it once.
#include <fstream>
#include <optional>
#include <string>

#include "CloudRecognizerWorld.h"
#include "backends/GoogleVision_ProductSearchResponse.h"
#include "content/AssetsLoader.h"
#include "platform/engine/SceneObject.h"
#include "platform/json/Codec.h"
#include "platform/net/Base64.h"
#include "tracking/GoogleVisionProductSearchAlgorithm.h"
#include "tracking/GoogleVisionProductSearchTest.h"

namespace tessel_test {
namespace {

using namespace TesselModule::Runtime::Cores::ARAlgorithm;

constexpr const char* AnnotatePath = "/v1/images:annotate";
// Serves two checks: it must arrive as the "key" query value and must not turn up in the log.
constexpr const char* ApiKey = "AIza-test-key-0042";
constexpr const char* ProductSet = "projects/tessel-demo/locations/us-west1/productSets/toys-2020";

// As the service answers: spacing and escapes that a decode-and-encode would not keep.
const std::string Reply = R"({
  "responses": [ { "productSearchResults": { "indexTime": "2020-05-01T10:00:00Z",
    "results": [ { "product": { "name": "projects/tessel-demo/locations/us-west1/products/bear",
      "displayName": "B\u00e4r", "productCategory": "toys", "productLabels": [ { "key": "color", "value": "brown" } ] },
      "score": 0.87, "image": "projects/tessel-demo/locations/us-west1/products/bear/referenceImages/1" } ],
    "productGroupedResults": [ { "boundingPoly": { "normalizedVertices": [ { "x": 0.1, "y": 0.2 } ] },
      "results": [], "objectAnnotations": [ { "mid": "/m/0kmg4", "name": "Teddy bear", "score": 0.93 } ] } ] } } ]
})";

// The whole request as text. The tests compare it byte for byte, so the order of the fields and
// the empty "filter" count too.
std::string ExpectedRequest(const std::string& _picture) {
    return R"({"requests":[{"image":{"content":")" + _picture +
           R"("},"features":[{"type":"PRODUCT_SEARCH","maxResults":3}],"imageContext":{"productSearchParams":{"productSet":")" +
           ProductSet + R"(","productCategories":["toys"],"filter":""}}}]})";
}

class GoogleVisionProductSearchTest : public CloudRecognizerWorld {
protected:
    // Points the search at the loopback stub before a test creates an algorithm or component, so
    // requests stay on this machine.
    void SetUp() override {
        CloudRecognizerWorld::SetUp();
        settings.Set("GoogleVisionUrl", stub.Origin() + AnnotatePath);
        settings.Set("GoogleVisionApiKey", ApiKey);
        settings.Set("GoogleVisionProductSet", ProductSet);
    }
};

TEST_F(GoogleVisionProductSearchTest, PostsTheRequestTextAndGivesBackTheRawReply) {
    if (!GraphicsAvailable()) GTEST_SKIP() << "no graphics device";
    // A real camera crop makes the body large, unlike the short fixed texts in the tests below.
    const std::string picture = CameraFrameBase64();
    ASSERT_FALSE(picture.empty());
    // Must be in place before the request goes out, because the stub answers an unscripted path
    // with 404.
    stub.SetReply(AnnotatePath, {200, Reply});
    GoogleVisionProductSearchAlgorithm search;
    search.Initialize();
    auto task = search.SendRequest(picture);
    ASSERT_TRUE(StepUntilDone(task));
    // Asked before Get(), which throws on a failed task.
    ASSERT_FALSE(task.IsFaulted());
    EXPECT_EQ(task.Get(), std::optional<std::string>(Reply));

    ASSERT_EQ(stub.Requests(AnnotatePath).size(), 1u);
    const StubRequest request = stub.Requests(AnnotatePath).front();
    EXPECT_EQ(request.Method, "POST");
    EXPECT_EQ(request.QueryValue("key"), ApiKey);
    EXPECT_EQ(request.Header("Content-Type"), "application/json; charset=UTF-8");
    // The length is counted in bytes of the body as it was received.
    EXPECT_EQ(request.Header("Content-Length"), std::to_string(request.Body.size()));
    EXPECT_EQ(request.Body, ExpectedRequest(picture));
    // The parameters stay readable after sending and hold the single request.
    ASSERT_EQ(search.GetSearchParamaters().requests.size(), 1u);

    // The reply records read what the service sends.
    auto decoded = json::Decode<SQLModule::Runtime::GoogleVision_ProductSearchResponse>(Reply);
    ASSERT_TRUE(decoded) << decoded.Error();
    const auto& results = decoded->responses.at(0).productSearchResults;
    EXPECT_EQ(results.results.at(0).product.displayName, "B\xC3\xA4r");
    EXPECT_EQ(results.results.at(0).product.productLabels.at(0).value, "brown");
    EXPECT_EQ(results.productGroupedResults.at(0).objectAnnotations.at(0).name, "Teddy bear");
    EXPECT_DOUBLE_EQ(results.productGroupedResults.at(0).boundingPoly.normalizedVertices.at(0).y, 0.2);
    ExpectNotLogged(ApiKey);
}

// HTTP error statuses and transport failures fail the task; a reply without a body is nullopt.
TEST_F(GoogleVisionProductSearchTest, ErrorsFailTheTask) {
    // Error has three meanings: a text must match exactly, an empty one accepts any message that
    // is not empty, and null expects success. The refused connection uses the empty one, so its
    // wording is left open.
    const struct {
        const char* Case;
        std::optional<StubReply> Reply;  // none: nothing listens
        const char* Error;               // none: the task succeeds with no text
    } cases[] = {
        {"server error", StubReply{500, R"({"error": {"code": 500}})"}, "HTTP/1.1 500 Internal Server Error"},
        {"forbidden", StubReply{403, R"({"error": {"code": 403, "message": "API key not valid"}})"}, "HTTP/1.1 403 Forbidden"},
        {"refused", std::nullopt, ""},
        {"no body", StubReply{200, ""}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        if (c.Reply) {
            // Set again in each round, because the "refused" case moves the URL to a closed port
            // and "no body" after it needs the stub.
            settings.Set("GoogleVisionUrl", stub.Origin() + AnnotatePath);
            stub.SetReply(AnnotatePath, *c.Reply);
        } else {
            settings.Set("GoogleVisionUrl", "http://127.0.0.1:" + std::to_string(ClosedPort()) + AnnotatePath);
        }
        GoogleVisionProductSearchAlgorithm search;
        search.Initialize();
        // A fixed base64 text instead of a camera crop, so this test needs no graphics device.
        auto task = search.SendRequest("cGljdHVyZQ==");
        ASSERT_TRUE(StepUntilDone(task));
        if (!c.Error) {
            // A 200 with an empty body gives no value at all, which differs from an empty string.
            EXPECT_EQ(task.Get(), std::nullopt);
            continue;
        }
        // Without this check a Get() that does not throw would slip through the try block
        // unnoticed.
        ASSERT_TRUE(task.IsFaulted());
        try {
            task.Get();
        } catch (const ProductSearchError& _error) {
            if (*c.Error) {
                EXPECT_STREQ(_error.what(), c.Error);
            } else {
                EXPECT_STRNE(_error.what(), "");
            }
        } catch (...) {
            // Another exception type is noted as a failure here, so the remaining cases still run.
            ADD_FAILURE() << "not a ProductSearchError";
        }
    }
    // Pausing throws even on an algorithm that was never initialized.
    EXPECT_THROW(GoogleVisionProductSearchAlgorithm().PauseAlgorithm(), engine::NotImplementedError);
    ExpectNotLogged(ApiKey);
}

// The component searches once when it starts: with the picture of its scene field (from a
// template in the catalog) or, without one, the picture file of the settings.
TEST_F(GoogleVisionProductSearchTest, TheComponentSearchesOnceWithItsPicture) {
    stub.SetReply(AnnotatePath, {200, Reply});
    // The template carries its own picture text, which has to reach the service unchanged; the
    // first request body below shows it.
    LoadTemplate("SearchProbe", {{"SearchProbe", R"({"format": "tessel-template", "version": 1, "root": {"name": "SearchProbe",
                     "components": [{"type": "GoogleVisionProductSearchTest", "fields": {"ImageBase64": "c2NlbmU="}}]}})"}});
    auto instance = TesselModule::Runtime::Cores::Commom::AssetsLoader::InstanceGameObject("SearchProbe");
    ASSERT_TRUE(StepUntilDone(instance));
    ASSERT_TRUE(instance.Get());
    auto* fromScene = instance.Get()->GetComponent<TesselModule::Test::GoogleVisionProductSearchTest>();
    ASSERT_NE(fromScene, nullptr);
    // The algorithm is checked first, so GetSearch() is asked only once there is one. IsDone() is
    // also true for a failed search, so the log line after it tells which it was.
    ASSERT_TRUE(StepUntil([&] { return fromScene->GetAlgorithm() && fromScene->GetSearch().IsDone(); }));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Product search reply: " + Reply));
    // The stub's record grows through the whole test: one request here, two after the next
    // component, whose own request is therefore at index 1.
    ASSERT_EQ(stub.Requests(AnnotatePath).size(), 1u);
    EXPECT_EQ(stub.Requests(AnnotatePath)[0].Body, ExpectedRequest("c2NlbmU="));

    // Only the first three bytes look like a JPEG. The file is expected to travel as base64 of its
    // raw bytes, without being decoded as a picture.
    const std::string picture = "\xFF\xD8\xFF picture bytes";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // component reads it.
    std::ofstream(dir / "probe.jpg", std::ios::binary) << picture;
    // Set before the component is created, because it searches once when it starts.
    settings.Set("GoogleVisionTestImage", (dir / "probe.jpg").string());
    auto* fromSettings = engine::SceneObject::Create("SettingsProbe")->AddComponent<TesselModule::Test::GoogleVisionProductSearchTest>();
    ASSERT_TRUE(StepUntil([&] { return fromSettings->GetAlgorithm() && fromSettings->GetSearch().IsDone(); }));
    ASSERT_EQ(stub.Requests(AnnotatePath).size(), 2u);
    EXPECT_EQ(stub.Requests(AnnotatePath)[1].Body, ExpectedRequest(net::Base64Encode(picture)));

    // The picture setting still holds, so this component gets as far as sending and fails on the
    // status. Its failure ends up as an error line in the log.
    stub.SetReply(AnnotatePath, {503, "down"});
    auto* failing = engine::SceneObject::Create("FailingProbe")->AddComponent<TesselModule::Test::GoogleVisionProductSearchTest>();
    ASSERT_TRUE(StepUntil([&] { return failing->GetAlgorithm() && failing->GetSearch().IsDone(); }));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Product search failed: HTTP/1.1 503 Service Unavailable"));
    ExpectNotLogged(ApiKey);
}

} // namespace
} // namespace tessel_test
