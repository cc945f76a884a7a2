// What each typed request puts on the wire: method, path, query, the "passport" header and
// the form fields in order.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "server/ClientRequest/ClientProjectRequest.h"
#include "server/ClientRequest/ClientSignInRequest.h"
#include "server/ClientRequest/Gateway.h"
#include "server/ClientRequest/GetRecommendOrSquareData.h"
#include "server/ClientRequest/GetVersionRequest.h"
#include "support/EchoFixture.h"

namespace {

using namespace Networking::Runtime::ClientRequest;
using Form = std::vector<std::pair<std::string, std::string>>;
using Category = GetRecommendOrSquareData::Category;

// Stores "en" as the language before the body of each test runs, so a row that expects lang=en
// relies on this constructor. A test that wants another language has to store it before it makes
// the request, because the version check keeps the language it found at construction.
class TypedRequestsTest : public tessel_test::EchoTest {
protected:
    TypedRequestsTest() { Store("Language", "en"); }

    // Static, so that the captureless lambdas in the wire table can name the two callbacks without
    // a fixture object.
    static void Ignore(const std::string&) {}
    static void IgnoreFailure(const std::string&, RequestState) {}
};

// One row of the table. The request is made inside send and not while the table is built, so
// nothing goes out before the loop has cleared the echo server's record.
struct WireCase {
    const char* name;
    // The void pointer lets requests of unrelated types share one column, and the control block
    // still destroys each one as its real type.
    std::function<std::shared_ptr<void>()> send;  // keeps the request alive until it is seen
    const char* method;
    const char* path;
    const char* query;
    Form form;
};

TEST_F(TypedRequestsTest, EachRequestSendsItsRowOfTheWireTable)
{
    const std::string device = phone->DeviceUniqueIdentifier();
    const WireCase cases[] = {
        {"sign in",
         [] {
             auto request = std::make_shared<ClientSignInRequest>(Ignore, IgnoreFailure);
             request->Execute();
             return request;
         },
         "POST", "/api/login", "", {{"device", device}}},
        {"project for a recognised image",
         [] {
             // The title has spaces and an "&", which would split the form field if it went out
             // unescaped. The score 1.0f must arrive as "1", not "1.0".
             auto request = std::make_shared<ClientProjectRequest>(Ignore, IgnoreFailure, "castle poster & co", 1.0f);
             request->Execute();
             return request;
         },
         "POST", "/api/recognizeProject", "", {{"title", "castle poster & co"}, {"score", "1"}}},
        {"version check",
         [] {
             auto request = std::make_shared<GetVersionRequest>(Ignore, IgnoreFailure);
             request->Execute();
             return request;
         },
         "GET", "/api/version", "platform=Android&lang=en", {}},
        {"recommended item",
         [] { return std::make_shared<GetRecommendOrSquareData>(nullptr, Category::Camera, IgnoreFailure); },
         "GET", "/api/getAd", "lang=en&position=camera", {}},
        {"square banners",
         [] { return std::make_shared<GetRecommendOrSquareData>(nullptr, Category::AR_square, IgnoreFailure); },
         "GET", "/api/getAd", "lang=en&position=ar_square", {}},
        {"experience list (a page's runner)",
         [] {
             // This row writes its query into the URL itself and passes no body, so its expected
             // form is empty.
             auto runner = std::make_shared<GeneralServerRequest>(Gateway::ProjectList() + "?lang=en", Ignore, IgnoreFailure);
             runner->SendRequest(http::Method::Get, std::nullopt);
             return runner;
         },
         "GET", "/api/projectList", "lang=en", {}},
    };

    for (const WireCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the requests of earlier rows would count towards AwaitRequests(1) and
        // received[0] could belong to another row.
        echo->ClearRequests();
        const std::shared_ptr<void> request = c.send();
        const auto received = AwaitRequests(1);
        ASSERT_EQ(received.size(), 1u);
        const auto& seen = received[0];
        EXPECT_EQ(seen.Method, c.method);
        EXPECT_EQ(seen.Path, c.path);
        EXPECT_EQ(seen.Query, c.query);
        // A null pointer means the header is absent, while an empty value means it was sent with
        // nothing stored. The assertion keeps the two apart and guards the dereference below.
        ASSERT_NE(seen.Header("passport"), nullptr) << "the passport header goes out before sign-in too";
        EXPECT_EQ(*seen.Header("passport"), "");
        EXPECT_EQ(seen.Form, c.form);
        if (!c.form.empty()) {
            EXPECT_EQ(seen.ContentType, "application/x-www-form-urlencoded");
        }
    }
}

TEST_F(TypedRequestsTest, TheStoredPassportGoesInTheHeader)
{
    // Stored before the request is made. The checks at the end search for the token as part of a
    // message, so it would be found even inside a longer log line.
    Store("passport", "eyJh.eyJk.c2ln");
    ClientSignInRequest request(Ignore, IgnoreFailure);
    request.Execute();
    const auto received = AwaitRequests(1);
    ASSERT_EQ(received.size(), 1u);
    ASSERT_NE(received[0].Header("passport"), nullptr);
    EXPECT_EQ(*received[0].Header("passport"), "eyJh.eyJk.c2ln");
    EXPECT_FALSE(log.ContainsPart(engine::LogLevel::Info, "eyJh.eyJk.c2ln"));
    EXPECT_FALSE(log.ContainsPart(engine::LogLevel::Warning, "eyJh.eyJk.c2ln"));
    EXPECT_FALSE(log.ContainsPart(engine::LogLevel::Error, "eyJh.eyJk.c2ln"));
}

TEST_F(TypedRequestsTest, TheVersionCheckSendsIosOnEveryPlatformButAndroid)
{
    // Android alone has its own name on the wire. The desktop and editor rows pin the fallback to
    // "iOS", so a new platform name must not slip into the query.
    const std::pair<device::RuntimePlatform, const char*> cases[] = {
        {device::RuntimePlatform::Android, "Android"},
        {device::RuntimePlatform::IPhonePlayer, "iOS"},
        {device::RuntimePlatform::LinuxPlayer, "iOS"},
        {device::RuntimePlatform::WindowsEditor, "iOS"},
        {device::RuntimePlatform::OSXEditor, "iOS"},
    };
    for (const auto& [platform, sent] : cases) {
        SCOPED_TRACE(std::string(device::ToString(platform)));
        // Platform and language are both set before the constructor runs, since the request may
        // already take its values there.
        UsePlatform(platform);
        Store("Language", "zh-cn");
        echo->ClearRequests();
        GetVersionRequest request(Ignore, IgnoreFailure);
        request.Execute();
        const auto received = AwaitRequests(1);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].Query, std::string("platform=") + sent + "&lang=zh-cn");
    }
}

TEST_F(TypedRequestsTest, TheVersionCheckSendsTheLanguageStoredWhenItWasMade)
{
    // The order is the point here: "zh-cn" is stored between construction and Execute, and the
    // query must still say "en".
    GetVersionRequest request(Ignore, IgnoreFailure);
    Store("Language", "zh-cn");
    request.Execute();
    const auto received = AwaitRequests(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].Query, "platform=Android&lang=en");
}

// The score goes out as the shortest text that reads back as the same number; each look-up
// of a picture is a request of its own.
TEST_F(TypedRequestsTest, TheImageLookupSendsItsScoreAsTheShortestNumberText)
{
    // 0.1f is the telling row: widened to double it is about 0.10000000149, so formatting it with
    // full double precision would not give "0.1".
    const struct {
        float Score;
        const char* Text;
    } cases[] = {{0.5f, "0.5"}, {0.25f, "0.25"}, {0.1f, "0.1"}, {1.f, "1"}, {0.f, "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        echo->ClearRequests();
        bool answered = false;
        ClientProjectRequest request([&](const std::string&) { answered = true; }, IgnoreFailure, "poster", c.Score);
        request.Execute();
        // Waits for the answer and not just for arrival, so that no request is still running when
        // the next row clears the record. The flag is declared before the request that refers to
        // it and therefore outlives it.
        ASSERT_TRUE(StepUntil([&] { return answered; }));
        const auto received = echo->Requests();
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].Form, (Form{{"title", "poster"}, {"score", c.Text}}));
    }
}

TEST_F(TypedRequestsTest, AbortRequestSilencesTheRequestAndIsHarmlessBeforeExecute)
{
    config.Set("BaseUrl", echo->BaseUrl() + "/slow/3");
    int calls = 0;
    ClientSignInRequest request([&](const std::string&) { ++calls; }, [&](const std::string&, RequestState) { ++calls; });
    // Nothing has been sent yet, so this call has no request to stop.
    request.AbortRequest();
    request.Execute();
    AwaitRequests(1);
    request.AbortRequest();
    // Gives a late callback time to show itself. Both callbacks raise the same counter, so zero
    // rules out success and failure alike, and an abort must not be logged as an error either.
    StepFor(0.3);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}

// The sign-in's caller has no other way on, so an error status reaches its failure callback;
// the other requests keep the runner's silence (a warning only).
TEST_F(TypedRequestsTest, OnlyTheSignInHearsOfAnErrorStatus)
{
    config.Set("BaseUrl", echo->BaseUrl() + "/status/500");
    std::vector<std::pair<std::string, RequestState>> failures;
    int successes = 0;
    // Both requests share these callbacks, so the counts below are totals for the pair.
    const auto succeeded = [&](const std::string&) { ++successes; };
    const auto failed = [&](const std::string& _message, RequestState _state) { failures.emplace_back(_message, _state); };
    ClientSignInRequest signIn(succeeded, failed);
    GetVersionRequest version(succeeded, failed);
    signIn.Execute();
    version.Execute();
    AwaitRequests(2);
    // One warning is due from each request. The extra stepping after it would let a second failure
    // callback arrive and break the count of one.
    StepUntil([&] { return log.Count(engine::LogLevel::Warning) >= 2; });
    StepFor(0.3);
    EXPECT_EQ(successes, 0);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].first, "Request finished Successfully, but the server sent an error. Status Code: "
                                 "500-Internal Server Error Message: status 500");
    // An error status still completes the HTTP exchange, so the state is Finished. A caller has to
    // read the message to learn that the server refused.
    EXPECT_EQ(failures[0].second, RequestState::Finished);
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 2u);
}

} // namespace
