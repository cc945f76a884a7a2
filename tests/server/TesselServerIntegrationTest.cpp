// The request pipeline, the records and the analytics against the reference tessel-server
// (HTTPS with its own CA, fault injection on), started once for the suite.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>
#include <optional>

#include "platform/json/Codec.h"
#include "server/Analysis/ButtonEventAnalysis.h"
#include "server/ClientRequest/ClientProjectRequest.h"
#include "server/ClientRequest/ClientSignInRequest.h"
#include "server/ClientRequest/Gateway.h"
#include "server/ClientRequest/GetRecommendOrSquareData.h"
#include "server/ClientRequest/GetVersionRequest.h"
#include "server/ClientRequest/JWTHelper.h"
#include "server/Data/ARExperienceDetailData.h"
#include "server/Data/ARSquareData.h"
#include "server/Data/ImageRecognizeResult.h"
#include "server/Data/SignUpData.h"
#include "server/Data/VersionDataInfo.h"
#include "support/NetworkFixture.h"
#include "support/TesselServerProcess.h"

namespace {

using namespace Networking::Runtime::ClientRequest;
using Networking::Runtime::Analysis::ButtonEventAnalysis;
using engine::LogLevel;
namespace Common = Kiln_UIFramework::Runtime::Common::Data;
namespace Lookup = Networking::ClientRequest::Data;
using Category = GetRecommendOrSquareData::Category;

// What reached one request's callbacks.
struct Reply {
    // Optional, so that a reply with an empty body still counts as having arrived.
    std::optional<std::string> body;
    std::optional<std::pair<std::string, RequestState>> failure;
    bool Arrived() const { return body || failure; }
    // The callbacks hold a pointer to this object, so a Reply must stay in place and outlive the
    // request it is given to. The tests declare it first, which makes it the last to be destroyed.
    SuccessfulCallback OnSuccess()
    {
        return [this](const std::string& _body) { body = _body; };
    }
    FailedCallback OnFailure()
    {
        // A second failure would replace the first, so this holds the latest one.
        return [this](const std::string& _message, RequestState _state) { failure.emplace(_message, _state); };
    }
};

// One server process serves the whole suite, while settings and stored values are set up again for
// each test. Events and users that one test creates therefore remain for the next, and tests have
// to compare against what they find instead of assuming an empty database.
class TesselServerTest : public tessel_test::NetworkTest {
protected:
    // Runs once before the first fixture is constructed, which is why the constructor may use the
    // server pointer.
    static void SetUpTestSuite()
    {
        server = new tessel_test::TesselServerProcess();
        server->Start({});
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    TesselServerTest()
    {
        Store("Language", "en");
        PointAt(server->Origin());
        // The server's certificate comes from its own authority. Without this entry each request
        // would fail as in AnUnknownCertificateAuthorityFailsTheRequest.
        config.SetList("ExtraCaCertificates", {server->CaCertificate().string()});
    }

    // BaseUrl and AnalyticsUrl below _origin (which may carry a fault prefix).
    void PointAt(const std::string& _origin)
    {
        // Both addresses move together, so a fault covers analytics as well: for the fault "reset"
        // the events would go to the origin followed by /_fault/reset/api/behavior.
        config.Set("BaseUrl", _origin);
        config.Set("AnalyticsUrl", _origin + "/api/behavior");
    }
    static std::string Faulty(const std::string& _faults) { return server->Origin() + "/_fault/" + _faults; }

    template <class Record>
    Record Decoded(const Reply& _reply)
    {
        // When no body came, the failure text or "no reply" explains why. The fallback "{}" then
        // lets decoding continue to a default record, so callers always get something to inspect.
        EXPECT_TRUE(_reply.body.has_value()) << (_reply.failure ? _reply.failure->first : "no reply");
        auto decoded = json::Decode<Record>(_reply.body.value_or("{}"));
        EXPECT_TRUE(decoded.Ok()) << decoded.Error();
        return decoded.Ok() ? decoded.Value() : Record{};
    }

    // Signs in and stores the token as the home page does; returns it.
    std::string SignIn()
    {
        // Blocks until one of the callbacks has run. The token it stores is what later requests of
        // the same test send in their passport header.
        Reply reply;
        ClientSignInRequest request(reply.OnSuccess(), reply.OnFailure());
        request.Execute();
        EXPECT_TRUE(StepUntil([&] { return reply.Arrived(); }));
        const auto signUp = Decoded<Common::SignUpData>(reply);
        EXPECT_EQ(signUp.code, 0) << signUp.msg;
        Store("passport", signUp.data.passport);
        return signUp.data.passport;
    }

    Reply Get(const std::string& _url)
    {
        Reply reply;
        GeneralServerRequest runner(_url, reply.OnSuccess(), reply.OnFailure());
        runner.SendRequest(http::Method::Get, std::nullopt);
        // The plain runner calls neither callback for an error status, as the dispatch table below
        // shows. Such a reply ends here as a failed wait, and Decoded then reports "no reply".
        EXPECT_TRUE(StepUntil([&] { return reply.Arrived(); }));
        return reply;
    }

    // Owned by the suite: created in SetUpTestSuite, deleted in TearDownTestSuite and null outside
    // them.
    static inline tessel_test::TesselServerProcess* server = nullptr;
};

TEST_F(TesselServerTest, SignInGivesATokenWhosePayloadDecodesToUserData)
{
    const std::string token = SignIn();
    ASSERT_FALSE(token.empty());
    auto claims = JWTHelper::DecodeTokenClaims(token);
    ASSERT_TRUE(claims.Ok()) << claims.Error();
    EXPECT_EQ(claims->iss, "tessel-server");
    EXPECT_EQ(claims->aud, "tessel-viewer");
    EXPECT_GT(claims->data.user_id, 0);
    EXPECT_FALSE(claims->data.headimg.empty());
    EXPECT_GT(claims->exp, claims->iat);
    // Looks through the entries of every level, including the informational ones.
    for (const auto& entry : log.Entries()) EXPECT_EQ(entry.Text.find(token), std::string::npos) << "the token was logged";

    // The same device signs in as the same user.
    auto again = JWTHelper::DecodeTokenClaims(SignIn());
    // Only the user numbers are compared, since the test does not require two sign-ins to give the
    // same token.
    ASSERT_TRUE(again.Ok());
    EXPECT_EQ(again->data.user_id, claims->data.user_id);
}

TEST_F(TesselServerTest, EveryEndpointsReplyDecodesToItsRecord)
{
    SignIn();

    std::optional<UI::RuntimeUI::Data::AdData> recommended, banners;
    // These two send from their constructors and have no Execute step. They must stay in scope
    // until both answers are in, and the results they write to are declared before them.
    GetRecommendOrSquareData camera([&](const auto& _data) { recommended = _data; }, Category::Camera, nullptr);
    GetRecommendOrSquareData square([&](const auto& _data) { banners = _data; }, Category::AR_square, nullptr);
    ASSERT_TRUE(StepUntil([&] { return recommended && banners; }));
    ASSERT_FALSE(recommended->data.list.empty());
    EXPECT_EQ(recommended->data.list[0].data_type, "operate");
    EXPECT_EQ(recommended->data.list[0].data_id, "1001");
    EXPECT_GE(banners->data.list.size(), 2u);

    const auto list = Decoded<Common::ARSquareData>(Get(Gateway::ProjectList() + "?lang=en"));
    EXPECT_EQ(list.code, 0);
    ASSERT_FALSE(list.data.list.empty());
    // The detail query takes its id from the list just received, so the two endpoints are checked
    // against each other and not against a fixed number.
    const int operateId = list.data.list[0].operate_id;

    const auto detail = Decoded<Common::ARExperienceDetailData>(
        Get(Gateway::GetProjectDetail() + "?operate_id=" + std::to_string(operateId)));
    EXPECT_EQ(detail.code, 0) << detail.msg;
    EXPECT_EQ(detail.data.operate_id, operateId);
    EXPECT_FALSE(detail.data.project_name.empty());
    EXPECT_FALSE(detail.data.android_resource.json.empty());

    Reply versionReply;
    GetVersionRequest version(versionReply.OnSuccess(), versionReply.OnFailure());
    version.Execute();
    ASSERT_TRUE(StepUntil([&] { return versionReply.Arrived(); }));
    const auto android = Decoded<Lookup::VersionDataInfo>(versionReply);
    // These values belong to Android with "en". The desktop test below asks with "zh-cn" and gets
    // a different update type.
    EXPECT_EQ(android.data.build, 12);
    EXPECT_EQ(android.data.type, Lookup::UpdateType::Options);

    Reply found, missing;
    // Both look-ups are under way at once, each with its own Reply, so an answer delivered to the
    // wrong request would show up in the project name or the code.
    ClientProjectRequest castle(found.OnSuccess(), found.OnFailure(), "castle-marker", 1);
    ClientProjectRequest nothing(missing.OnSuccess(), missing.OnFailure(), "no-such-picture", 1);
    castle.Execute();
    nothing.Execute();
    ASSERT_TRUE(StepUntil([&] { return found.Arrived() && missing.Arrived(); }));
    const auto project = Decoded<Lookup::ImageRecognizeResult>(found);
    EXPECT_EQ(project.code, 0) << project.msg;
    EXPECT_EQ(project.data.project.project_name, "castle");
    EXPECT_FALSE(project.data.project.android_resource.json.empty());
    const auto none = Decoded<Lookup::ImageRecognizeResult>(missing);
    // An unmatched picture is a normal reply: it reaches the success callback, and the code inside
    // the body says that nothing was found.
    EXPECT_EQ(none.code, Lookup::NoProjectForImage);
    EXPECT_EQ(none.data.project.project_name, "");  // data exists, empty
}

TEST_F(TesselServerTest, ADesktopVersionCheckGetsTheIosRow)
{
    // Set before the request is made, in the same order as the platform test for the typed
    // requests.
    UsePlatform(device::RuntimePlatform::LinuxPlayer);
    Store("Language", "zh-cn");
    Reply reply;
    GetVersionRequest version(reply.OnSuccess(), reply.OnFailure());
    version.Execute();
    ASSERT_TRUE(StepUntil([&] { return reply.Arrived(); }));
    const auto ios = Decoded<Lookup::VersionDataInfo>(reply);
    EXPECT_EQ(ios.code, 0) << ios.msg;
    EXPECT_EQ(ios.data.type, Lookup::UpdateType::Force);
}

TEST_F(TesselServerTest, TheDispatchTableHoldsForTheServersFaults)
{
    struct Case {
        const char* fault;
        bool success;
        // An empty value means that the failure callback must not run at all.
        std::optional<RequestState> failure;
        // Not used by rows whose logPart is null, because those require that neither warnings nor
        // errors were logged.
        LogLevel level;
        const char* logPart;  // nullptr: nothing logged
    };
    // The first row calls neither callback and leaves only a warning. 304 counts as success
    // although it lies outside the 2xx range, so callers may be handed a reply of that kind. A
    // broken connection and a timeout both reach the failure callback, with different states.
    const Case cases[] = {
        {"status=500", false, std::nullopt, LogLevel::Warning,
         "Request finished Successfully, but the server sent an error. Status Code: 500-Internal Server Error Message: "},
        {"status=304", true, std::nullopt, LogLevel::Warning, nullptr},
        {"status=201", true, std::nullopt, LogLevel::Warning, nullptr},
        {"reset", false, RequestState::Error, LogLevel::Error, "Request Finished with Error! "},
        {"reset=mid", false, RequestState::Error, LogLevel::Error, "Request Finished with Error! "},
        {"delay=12000", false, RequestState::TimedOut, LogLevel::Error, "Processing the request Timed Out!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // The silent rows count every warning and error, so entries left by the row before would
        // make them fail.
        log.Clear();
        PointAt(Faulty(c.fault));
        Reply reply;
        // Uses the general runner on the sign-in address. ClientSignInRequest would pass the 500
        // on to its failure callback, and the first row expects silence.
        GeneralServerRequest signIn(Gateway::SignInUrl(), reply.OnSuccess(), reply.OnFailure());
        signIn.SendRequest(http::Method::Post, FormBody{{"device", phone->DeviceUniqueIdentifier()}});
        // Waits for the request itself, since a row may call no callback. The longer limit of 15
        // seconds leaves the delayed row time to reach its timeout.
        ASSERT_TRUE(StepUntil([&] { return signIn.HttpRequest->IsDone(); }, 15.0));
        StepFor(0.1);  // nothing else follows
        EXPECT_EQ(reply.body.has_value(), c.success);
        // Comparing whole optionals catches an unexpected failure, a missing one and a wrong state
        // in a single check.
        EXPECT_EQ(reply.failure ? std::optional(reply.failure->second) : std::nullopt, c.failure);
        if (c.failure == RequestState::TimedOut) {
            EXPECT_EQ(reply.failure->first, "TimedOut");
        }
        if (c.failure == RequestState::Error) {
            // A search with rfind from position 0 is a "starts with" test. The rest of the text
            // depends on the transport, but the callback and the log must receive the same
            // message.
            EXPECT_EQ(reply.failure->first.rfind("Request Finished with Error! ", 0), 0u) << reply.failure->first;
            EXPECT_TRUE(log.Contains(LogLevel::Error, reply.failure->first));
        }
        if (c.logPart) {
            EXPECT_TRUE(log.ContainsPart(c.level, c.logPart));
        } else {
            EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error), 0u);
        }
    }
}

TEST_F(TesselServerTest, AMalformedRecommendationReplyIsLoggedAndNotHandedOn)
{
    PointAt(Faulty("malformed-json"));
    bool called = false;
    GetRecommendOrSquareData camera([&](const auto&) { called = true; }, Category::Camera, nullptr);
    // No callback is expected, so the test watches the runner's request instead. The steps after
    // it give a wrongly delivered record time to appear.
    ASSERT_TRUE(StepUntil([&] { return camera.Runner().HttpRequest->IsDone(); }));
    StepFor(0.1);
    EXPECT_FALSE(called);
    EXPECT_TRUE(log.ContainsPart(LogLevel::Error, "does not decode: not JSON"));
}

TEST_F(TesselServerTest, AnUnknownCertificateAuthorityFailsTheRequest)
{
    // Replaces the list set by the fixture's constructor. It has to happen before the request is
    // executed.
    config.SetList("ExtraCaCertificates", {});
    Reply reply;
    ClientSignInRequest request(reply.OnSuccess(), reply.OnFailure());
    request.Execute();
    ASSERT_TRUE(StepUntil([&] { return reply.Arrived(); }));
    ASSERT_TRUE(reply.failure.has_value());
    EXPECT_EQ(reply.failure->second, RequestState::Error);
    EXPECT_EQ(reply.failure->first.rfind("Request Finished with Error! ", 0), 0u);
    // The message must carry an actual reason, not the text used when there is none.
    EXPECT_NE(reply.failure->first, "Request Finished with Error! No Exception");
}

// Reads the events the server stored, in arrival order.
struct StoredEvent {
    std::string platform, device, event, value;
    // Keeps a NULL column apart from an empty string, which is how an event sent without a project
    // is recognised.
    std::optional<std::string> projectId;
    // True when the row has a user_id. The number itself is not kept.
    bool signedIn = false;
    long long batch = 0;
};

// Opens the database afresh on each call, because the tests poll it while the server is writing. A
// failed open or query gives an empty list and an interrupted read a shorter one, so a poll that
// waits for a certain size simply tries again.
std::vector<StoredEvent> ReadEvents(const std::filesystem::path& _database)
{
    std::vector<StoredEvent> events;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(_database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails, and it still has to be closed.
        sqlite3_close(db);
        return events;
    }
    sqlite3_stmt* statement = nullptr;
    // Sorting by batch and then by seq keeps the events of one batch together and in order, which
    // the index arithmetic in the test below relies on.
    const char* sql = "SELECT platform, device, event, event_value, project_id, user_id, batch FROM events ORDER BY batch, seq";
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
        auto text = [&](int _column) {
            // SQLite returns null for a NULL column, and its text pointer lasts only until the
            // next step, so the value is copied into a string at once.
            const auto* value = sqlite3_column_text(statement, _column);
            return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
        };
        while (sqlite3_step(statement) == SQLITE_ROW) {
            StoredEvent event{text(0), text(1), text(2), text(3), std::nullopt, false, 0};
            // The type is asked for before the text is read, because reading a column as text may
            // convert it and leave its type undefined.
            if (sqlite3_column_type(statement, 4) != SQLITE_NULL) event.projectId = text(4);
            event.signedIn = sqlite3_column_type(statement, 5) != SQLITE_NULL;
            event.batch = sqlite3_column_int64(statement, 6);
            events.push_back(std::move(event));
        }
    }
    // The statement has to go before the connection, which will not close while a statement is
    // open. Finalizing null does nothing, so a failed prepare may pass through here too.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return events;
}

TEST_F(TesselServerTest, TheServerStoresTheEventsAsSent)
{
    // Earlier tests may have left events behind, so the new ones are found by offset: the single
    // event at "before" and the batch at the two places after it.
    const size_t before = ReadEvents(server->DatabaseFile()).size();
    SignIn();
    ButtonEventAnalysis analysis;
    analysis.SendData("ardetail_play", "点击成功标识", "4");
    // The batch is sent only once the single event has been stored, which fixes the order of the
    // rows.
    ASSERT_TRUE(StepUntil([&] { return ReadEvents(server->DatabaseFile()).size() == before + 1; }));
    analysis.SendDataBatch({{"square_back", "点击成功标识"}, {"app_noupdate", "12"}});
    ASSERT_TRUE(StepUntil([&] { return ReadEvents(server->DatabaseFile()).size() == before + 3; }));

    const auto events = ReadEvents(server->DatabaseFile());
    const StoredEvent& single = events[before];
    EXPECT_EQ(single.platform, "Android");
    EXPECT_EQ(single.device, phone->DeviceUniqueIdentifier());
    EXPECT_EQ(single.event, "ardetail_play");
    EXPECT_EQ(single.value, "点击成功标识");
    EXPECT_EQ(single.projectId, std::optional<std::string>("4"));
    EXPECT_TRUE(single.signedIn) << "the passport header reached the server";

    const StoredEvent& first = events[before + 1];
    const StoredEvent& second = events[before + 2];
    // Events sent in one call share a batch number. They were given no project, so their
    // project_id must be NULL and not an empty string.
    EXPECT_EQ(first.batch, second.batch);
    EXPECT_EQ(first.event, "square_back");
    EXPECT_EQ(second.event, "app_noupdate");
    EXPECT_EQ(second.value, "12");
    EXPECT_EQ(first.projectId, std::nullopt);
    EXPECT_TRUE(first.signedIn);
}

} // namespace
