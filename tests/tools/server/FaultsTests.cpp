/*
 * Runs one server child with --faults and one without it, sends both of them requests that carry
 * fault markers, and checks what the client sees. The first must change its reply as the marker
 * says, and the second must answer as if the marker were not there. Both children are shared by
 * the suite, so a fault has to leave the server able to answer the next request. The normal list
 * is fetched without a marker at the start of a test and serves as the yardstick for the changed
 * replies. The stop test starts its own child, because stopping a shared one would break the tests
 * after it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ApiClient.h"

namespace tessel_server_test {
namespace {

constexpr const char* kList = "/api/projectList?lang=en";

class FaultsTest : public ::testing::Test {
protected:
    // A failed start does not throw here; it only leaves Started() false, which SetUp() turns into
    // a failure of each test.
    static void SetUpTestSuite() {
        faulty = new ServerProcess({"--http", "--faults", "--seed", SampleSeed().string()});
        plain = new ServerProcess({"--http", "--seed", SampleSeed().string()});
    }
    // Deleting a ServerProcess also stops its child, so both servers are gone before the next
    // suite.
    static void TearDownTestSuite() {
        delete faulty;
        delete plain;
        faulty = plain = nullptr;
    }
    // A fatal failure here makes gtest skip the test body, so the tests can use both servers
    // without checking them again.
    void SetUp() override {
        ASSERT_TRUE(faulty->Started()) << faulty->Failure();
        ASSERT_TRUE(plain->Started()) << plain->Failure();
    }
    static inline ServerProcess* faulty = nullptr;
    static inline ServerProcess* plain = nullptr;
};

TEST_F(FaultsTest, EachFaultChangesTheReplyAsDocumented) {
    std::string normal = Get(*faulty, kList).Text;
    ASSERT_FALSE(normal.empty());
    // Status means a complete reply with the given status, NoResponse a transfer the client
    // reports as failed, and NotJson a 200 whose body does not parse.
    enum class Expect { Status, NoResponse, NotJson };
    struct Case {
        const char* Name;
        std::string Path;
        httplib::Headers Headers;
        Expect Outcome;
        // Read only for Expect::Status; the other cases leave it at 0.
        int Status = 0;
    } cases[] = {
        {"status 500 by header", kList, {{"X-Tessel-Fault", "status=500"}}, Expect::Status, 500},
        {"status 304 by header", kList, {{"X-Tessel-Fault", "status=304"}}, Expect::Status, 304},
        {"status by query", std::string(kList) + "&tessel-fault=status:503", {}, Expect::Status, 503},
        {"status by path prefix", std::string("/_fault/status=502") + kList, {}, Expect::Status, 502},
        {"delay then status", kList, {{"X-Tessel-Fault", "delay=50,status=500"}}, Expect::Status, 500},
        {"unknown fault", kList, {{"X-Tessel-Fault", "explode"}}, Expect::Status, 400},
        {"malformed json", kList, {{"X-Tessel-Fault", "malformed-json"}}, Expect::NotJson},
        {"reset", kList, {{"X-Tessel-Fault", "reset"}}, Expect::NoResponse},
        {"reset mid-body", kList, {{"X-Tessel-Fault", "reset=mid"}}, Expect::NoResponse},
        {"truncate", kList, {{"X-Tessel-Fault", "truncate"}}, Expect::NoResponse},
        {"analytics reset", "/api/behavior", {{"X-Tessel-Fault", "reset"}}, Expect::NoResponse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The analytics path takes a form by POST, so its case also shows that a fault is not
        // limited to GET requests.
        ApiReply reply = c.Path == "/api/behavior"
                             ? PostForm(*faulty, c.Path, {{"event", "a"}, {"event_value", "b"}}, c.Headers)
                             : Get(*faulty, c.Path, c.Headers);
        switch (c.Outcome) {
        case Expect::Status:
            ASSERT_TRUE(reply.Transported) << httplib::to_string(reply.Error);
            EXPECT_EQ(reply.Status, c.Status) << reply.Text;
            // HTTP allows no body in a 304, so text after the headers would be an error of its
            // own.
            if (c.Status == 304) {
                EXPECT_TRUE(reply.Text.empty());
            }
            // The JSON body repeats the status in its code. A missing code reads as 0 and fails.
            // The delayed case passes here too, which shows that the second fault of a
            // comma-separated list is applied.
            if (c.Status == 500) {
                EXPECT_EQ(reply.Body.value("code", 0), 500) << reply.Text;
            }
            break;
        // For "reset=mid" and "truncate" the client must report a failed transfer, not a success
        // with a shorter text.
        case Expect::NoResponse:
            EXPECT_FALSE(reply.Transported) << reply.Status << " " << reply.Text;
            break;
        case Expect::NotJson:
            ASSERT_TRUE(reply.Transported);
            EXPECT_EQ(reply.Status, 200);
            EXPECT_TRUE(reply.Body.is_null()) << reply.Text;
            EXPECT_FALSE(reply.Text.empty());
            // rfind() with position 0 can match only at the start, so a result of 0 means the text
            // is a prefix of the normal reply. An empty text would match as well, which is why it
            // is ruled out first.
            EXPECT_EQ(normal.rfind(reply.Text, 0), 0u) << "the body is the real reply, cut short";
            break;
        }
    }
    // The server stays well after every fault.
    EXPECT_EQ(Get(*faulty, kList).Text, normal);
}

TEST_F(FaultsTest, RedirectAndWrongTypeKeepThePathAndTheBody) {
    const std::string normal = Get(*faulty, kList).Text;
    struct Case {
        const char* Name;
        std::string Path;
        std::string Location;  // expected Location header, empty when none
        int Status;
        const char* Type;
    } cases[] = {
        {"redirect by path prefix", std::string("/_fault/redirect=other.invalid:9") + kList,
         "http://other.invalid:9/api/projectList?lang=en", 302, nullptr},
        {"redirect by query", std::string(kList) + "&tessel-fault=redirect:other.invalid",
         "http://other.invalid/api/projectList?lang=en", 302, nullptr},
        {"wrong type", std::string("/_fault/wrong-type") + kList, "", 200, "text/html; charset=utf-8"},
        {"redirect to a path is refused", std::string(kList) + "&tessel-fault=redirect:a%2Fb", "", 400, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto result = MakeClient(*faulty)->Get(c.Path.c_str());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.Status) << result->body;
        // An absent header reads as an empty string, so this one comparison also proves that the
        // other cases send no Location.
        EXPECT_EQ(result->get_header_value("Location"), c.Location);
        if (c.Type) {
            // Exactly one header shows that the wrong type replaces the real one instead of
            // standing beside it.
            EXPECT_EQ(result->get_header_value_count("Content-Type"), 1u);
            EXPECT_EQ(result->get_header_value("Content-Type"), c.Type);
            EXPECT_EQ(result->body, normal);
        }
    }
}

TEST_F(FaultsTest, DelayHoldsTheReplyBack) {
    // The clock starts before the request, so connection time can only lengthen the measured span.
    // There is no upper bound, and a slow machine cannot fail the test.
    auto start = std::chrono::steady_clock::now();
    ApiReply reply = Get(*faulty, kList, {{"X-Tessel-Fault", "delay=400"}});
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(reply.Body.value("code", -1), 0) << reply.Text;
    EXPECT_GE(elapsed, std::chrono::milliseconds(400));
}

TEST_F(FaultsTest, WithoutTheFaultsFlagMarkersAreIgnored) {
    std::string normal = Get(*plain, kList).Text;
    for (const char* fault : {"status=500", "reset", "malformed-json", "truncate"}) {
        SCOPED_TRACE(fault);
        ApiReply byHeader = Get(*plain, kList, {{"X-Tessel-Fault", fault}});
        EXPECT_EQ(byHeader.Status, 200);
        EXPECT_EQ(byHeader.Text, normal);
        ApiReply byQuery = Get(*plain, std::string(kList) + "&tessel-fault=" + fault);
        EXPECT_EQ(byQuery.Status, 200);
        EXPECT_EQ(byQuery.Body.value("code", -1), 0);
    }
    // Without the flag the prefix is just part of a path that the server does not know.
    EXPECT_EQ(Get(*plain, std::string("/_fault/status=500") + kList).Status, 404);
}

TEST_F(FaultsTest, AStopIsNotHeldUpByADelayedRequest) {
    ServerProcess server({"--http", "--faults", "--seed", SampleSeed().string()});
    ASSERT_TRUE(server.Started()) << server.Failure();
    // The delay of 120 seconds is far beyond the 15 seconds Stop() grants. A server that waited
    // for this request would be killed, and Stop() would return -1 instead of 0.
    std::thread waiting([&] { Get(server, kList, {{"X-Tessel-Fault", "delay=120000"}}); });
    // Gives the request time to reach the server, so that the stop meets it in the middle of its
    // delay.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(server.Stop(), 0);
    // The thread uses the server by reference and must end before it is destroyed; destroying a
    // thread that is still joinable would end the whole program.
    waiting.join();
}

} // namespace
} // namespace tessel_server_test
