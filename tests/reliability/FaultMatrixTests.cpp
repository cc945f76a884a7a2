// Every product API request against every transport fault the reference server can inject,
// plus a refused connection and an untrusted certificate. Each fault runs all requests at
// once; each must end in the dispatcher's state for that fault (a body, a failure state, or
// a logged non-success status), within the request timeout, without touching the phone's
// key/value store. The usage events go through the same faults: fire-and-forget, each post
// ends without a word in the log and without touching the store.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/LoopbackPort.h"
#include "platform/net/HttpClient.h"
#include "server/Analysis/ButtonEventAnalysis.h"
#include "server/ClientRequest/Gateway.h"
#include "server/ClientRequest/GeneralServerRequest.h"
#include "support/NetworkFixture.h"
#include "support/TesselServerProcess.h"

namespace {

using namespace Networking::Runtime::ClientRequest;
using engine::LogLevel;

enum class Outcome { Body, Error, TimedOut, ErrorStatus };

struct Fault {
    const char* Name;
    const char* Faults;      // the server's fault list; refused / untrusted are set up by the test
    Outcome Expected;
    bool FullBody = false;  // Body: the whole reply arrived (else a cut or empty one)
    const char* MessagePart = nullptr;  // Error: part of the failure message
};

const Fault kFaults[] = {
    {"refused", "", Outcome::Error},
    {"reset_mid_body", "reset=mid", Outcome::Error},
    {"truncated_body", "truncate", Outcome::Error},
    {"slow_past_the_timeout", "delay=12000", Outcome::TimedOut},
    {"status_500", "status=500", Outcome::ErrorStatus},
    {"status_304", "status=304", Outcome::Body},
    // The requests carry the passport header, so the client does not follow it anywhere.
    {"redirect_to_another_host", "redirect=127.0.0.2:9", Outcome::Error, false, "Redirect to another origin refused"},
    {"malformed_json", "malformed-json", Outcome::Body},
    {"wrong_content_type", "wrong-type", Outcome::Body, true},
    {"untrusted_certificate", "", Outcome::Error},
};

// One API request as the app sends it.
struct Endpoint {
    const char* Name;
    std::string (*Url)();
    std::string Query;
    http::Method Method;
    std::optional<FormBody> Body;
};

std::vector<Endpoint> Endpoints(const std::string& _device) {
    return {
        {"sign-in", &Gateway::SignInUrl, "", http::Method::Post, FormBody{{"device", _device}}},
        {"ads", &Gateway::GetAdUrl, "?lang=en&position=camera", http::Method::Get, std::nullopt},
        {"list", &Gateway::ProjectList, "?lang=en", http::Method::Get, std::nullopt},
        {"detail", &Gateway::GetProjectDetail, "?operate_id=1001", http::Method::Get, std::nullopt},
        {"version", &Gateway::GetVersion, "?platform=Android&lang=en", http::Method::Get, std::nullopt},
        {"picture look-up", &Gateway::GetRecognizeProject, "", http::Method::Post,
         FormBody{{"title", "castle-marker"}, {"score", "1"}}},
    };
}


class FaultMatrixTest : public tessel_test::NetworkTest, public ::testing::WithParamInterface<Fault> {
protected:
    static void SetUpTestSuite() {
        server = new tessel_test::TesselServerProcess();
        server->Start({});
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    std::map<std::string, std::string> StoreContents() {
        std::map<std::string, std::string> contents;
        auto& store = phone->GetStore().App();
        for (const auto& key : store.Keys()) contents[key] = store.GetString(key);
        return contents;
    }

    // Points the product API and the analytics address at the server through _fault and
    // gives the store's contents before any request.
    std::map<std::string, std::string> UseFaultedServer(const Fault& _fault) {
        const std::string name = _fault.Name;
        std::string origin = server->Origin();
        if (name == "refused") origin = "https://127.0.0.1:" + std::to_string(tessel_test::ClosedPort());
        else if (*_fault.Faults) origin += std::string("/_fault/") + _fault.Faults;
        config.Set("BaseUrl", origin);
        config.Set("AnalyticsUrl", origin + "/api/behavior");
        config.SetList("ExtraCaCertificates",
                       name == "untrusted_certificate" ? std::vector<std::string>{}
                                                       : std::vector<std::string>{server->CaCertificate().string()});
        Store("Language", "en");
        Store("passport", "");
        ApplySettings();
        return StoreContents();
    }

    static inline tessel_test::TesselServerProcess* server = nullptr;
};

struct Sent {
    std::string name;
    std::optional<std::string> body;
    std::optional<std::pair<std::string, RequestState>> failure;
    std::unique_ptr<GeneralServerRequest> request;
};

TEST_P(FaultMatrixTest, EveryRequestEndsInTheStateOfTheFault) {
    const Fault& fault = GetParam();
    const std::string name = fault.Name;
    const auto storeBefore = UseFaultedServer(fault);

    std::deque<Sent> sent;  // the callbacks hold references to the entries
    for (const Endpoint& endpoint : Endpoints(phone->DeviceUniqueIdentifier())) {
        auto& entry = sent.emplace_back();
        entry.name = endpoint.Name;
        entry.request = std::make_unique<GeneralServerRequest>(
            endpoint.Url() + endpoint.Query, [&entry](const std::string& _body) { entry.body = _body; },
            [&entry](const std::string& _message, RequestState _state) { entry.failure.emplace(_message, _state); });
        entry.request->SendRequest(endpoint.Method, endpoint.Body);
    }
    // The dispatcher's own timeout is 10 s; nothing may outlast it by much.
    ASSERT_TRUE(StepUntil(
        [&] {
            for (const auto& entry : sent)
                if (!entry.request->HttpRequest->IsDone()) return false;
            return true;
        },
        14.0))
        << "a request hung";
    StepFor(0.1);  // nothing else follows

    for (const auto& entry : sent) {
        SCOPED_TRACE(entry.name);
        switch (fault.Expected) {
        case Outcome::Body:
            ASSERT_TRUE(entry.body.has_value()) << (entry.failure ? entry.failure->first : "no callback");
            EXPECT_FALSE(entry.failure.has_value());
            if (fault.FullBody) EXPECT_EQ(entry.body->rfind("{\"code\":0", 0), 0u) << *entry.body;
            break;
        case Outcome::Error:
        case Outcome::TimedOut:
            EXPECT_FALSE(entry.body.has_value()) << *entry.body;
            ASSERT_TRUE(entry.failure.has_value());
            EXPECT_EQ(entry.failure->second,
                      fault.Expected == Outcome::Error ? RequestState::Error : RequestState::TimedOut)
                << entry.failure->first;
            if (fault.MessagePart) EXPECT_NE(entry.failure->first.find(fault.MessagePart), std::string::npos) << entry.failure->first;
            break;
        case Outcome::ErrorStatus:
            EXPECT_FALSE(entry.body.has_value()) << *entry.body;
            EXPECT_FALSE(entry.failure.has_value()) << entry.failure->first;
            break;
        }
    }
    if (fault.Expected == Outcome::ErrorStatus) {
        size_t warned = 0;
        for (const auto& line : log.Entries())
            if (line.Level == LogLevel::Warning && line.Text.find("but the server sent an error") != std::string::npos) ++warned;
        EXPECT_EQ(warned, sent.size());
    }
    EXPECT_EQ(StoreContents(), storeBefore) << "a faulted request wrote to the key/value store";
}

TEST_P(FaultMatrixTest, UsageEventsEndSilentlyWhateverTheFault) {
    const auto storeBefore = UseFaultedServer(GetParam());
    Networking::Runtime::Analysis::ButtonEventAnalysis analytics;
    analytics.SendData("click", "open", "1001");
    analytics.SendDataBatch({{"page", "home"}, {"page", "detail"}});
    auto& client = http::Client::Current();
    ASSERT_GT(client.InFlight(), 0u);
    // No timeout is set on the posts: the slow reply ends when the server's delay does.
    ASSERT_TRUE(StepUntil([&] { return client.InFlight() == 0; }, 14.0)) << "a usage post hung";
    StepFor(0.1);
    for (const auto& line : log.Entries())
        EXPECT_LT(line.Level, LogLevel::Warning) << "a usage post was reported: " << line.Text;
    EXPECT_EQ(StoreContents(), storeBefore) << "a faulted usage post wrote to the key/value store";
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrixTest, ::testing::ValuesIn(kFaults),
                         [](const auto& _info) { return std::string(_info.param.Name); });

} // namespace
