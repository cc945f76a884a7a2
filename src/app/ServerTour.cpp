/*
 * Walks through the server's requests one after another: sign-in, experience list, version, one
 * detail per listed experience, then a usage event. The requests answer through callbacks, which
 * fill the report and set the shared flag done; after each request the engine is stepped until
 * that flag is set. A failure message or a wait that runs out returns the report as filled so far,
 * with Reached still false.
 */
#include "app/ServerTour.h"

#include <memory>

#include "app/Stepping.h"
#include "platform/engine/Engine.h"
#include "platform/json/Codec.h"
#include "platform/settings/Settings.h"
#include "server/Analysis/ButtonEventAnalysis.h"
#include "server/ClientRequest/ClientSignInRequest.h"
#include "server/ClientRequest/Gateway.h"
#include "server/ClientRequest/GeneralServerRequest.h"
#include "server/ClientRequest/GetVersionRequest.h"
#include "server/ClientRequest/JWTHelper.h"
#include "server/ClientRequest/LocalCookies.h"
#include "server/Data/ARExperienceDetailData.h"
#include "server/Data/ARSquareData.h"
#include "server/Data/SignUpData.h"
#include "server/Data/VersionDataInfo.h"

namespace app {
namespace {

using namespace Networking::Runtime::ClientRequest;
namespace CommonData = Kiln_UIFramework::Runtime::Common::Data;

} // namespace

// The time limit holds for each wait, not for the whole tour: with 10 s and three listed
// experiences there are six waits, so up to 60 s.
ServerTourReport RunServerTour(engine::Engine& _engine, double _seconds) {
    ServerTourReport report;
    if (settings::Settings::Current().Get("BaseUrl").empty()) {
        report.Skipped = true;
        report.Failure = "no BaseUrl setting (give --settings FILE with a BaseUrl, or set TESSEL_BASEURL)";
        return report;
    }
    bool done = false;
    // Shared by the requests below; setting done along with the message ends the wait at once
    // instead of at the time limit.
    auto failed = [&](const std::string& _message, RequestState) {
        report.Failure = _message;
        done = true;
    };

    ClientSignInRequest signIn(
        [&](const std::string& _reply) {
            auto decoded = json::Decode<CommonData::SignUpData>(_reply);
            if (decoded.Ok() && !decoded.Value().data.passport.empty()) {
                // A passport that cannot be stored ends the tour, whereas unreadable claims only
                // leave the nickname empty.
                if (auto stored = LocalCookies::SetPassport(decoded.Value().data.passport); !stored.Ok()) {
                    report.Failure = "sign-in: " + stored.Error();
                    done = true;
                    return;
                }
                if (auto claims = JWTHelper::DecodeTokenClaims(decoded.Value().data.passport); claims.Ok())
                    report.Nickname = claims.Value().data.nickname;
            }
            done = true;
        },
        failed);
    signIn.Execute();
    // A wait can also end because a callback reported a failure, so both the wait and the text are
    // tested.
    if (!StepUntil(_engine, [&] { return done; }, _seconds) || !report.Failure.empty()) return report;

    std::vector<int> operations;
    // Reset before each request, or the next wait would end at once on the previous answer.
    done = false;
    GeneralServerRequest list(Gateway::ProjectList() + "?lang=" + LocalCookies::Language(),
                              [&](const std::string& _reply) {
                                  if (auto decoded = json::Decode<CommonData::ARSquareData>(_reply); decoded.Ok())
                                      for (const auto& element : decoded.Value().data.list) {
                                          // Title and operate_id are appended together; the ids
                                          // stay local and drive the detail requests in the same
                                          // order.
                                          report.Experiences.push_back(element.title);
                                          operations.push_back(element.operate_id);
                                      }
                                  done = true;
                              },
                              failed);
    list.SendRequest(http::Method::Get, std::nullopt);
    if (!StepUntil(_engine, [&] { return done; }, _seconds) || !report.Failure.empty()) return report;

    done = false;
    GetVersionRequest version(
        [&](const std::string& _reply) {
            if (auto decoded = json::Decode<Networking::ClientRequest::Data::VersionDataInfo>(_reply); decoded.Ok())
                report.NewestBuild = decoded.Value().data.build;
            done = true;
        },
        failed);
    version.Execute();
    if (!StepUntil(_engine, [&] { return done; }, _seconds) || !report.Failure.empty()) return report;

    for (const int operation : operations) {
        done = false;
        GeneralServerRequest detail(Gateway::GetProjectDetail() + "?operate_id=" + std::to_string(operation),
                                    [&](const std::string& _reply) {
                                        // A reply that does not decode adds no entry, so Details
                                        // can be shorter than Experiences and the two must not be
                                        // matched by index.
                                        if (auto decoded = json::Decode<CommonData::ARExperienceDetailData>(_reply);
                                            decoded.Ok())
                                            report.Details.push_back({decoded.Value().data.project_name,
                                                                      decoded.Value().data.android_resource.json});
                                        done = true;
                                    },
                                    failed);
        detail.SendRequest(http::Method::Get, std::nullopt);
        if (!StepUntil(_engine, [&] { return done; }, _seconds) || !report.Failure.empty()) return report;
    }

    if (settings::Settings::Current().Get("AnalyticsUrl").empty()) {
        report.UsageEvent = "skipped, no AnalyticsUrl setting";
    } else {
        Networking::Runtime::Analysis::ButtonEventAnalysis analysis;
        analysis.SendData("homepage", "进入成功", "0");
        // Stepped inside this block, while analysis still exists; no answer is awaited, so "sent"
        // says only that the event was handed over.
        _engine.StepFrames(10);  // fire-and-forget; give the transfer a moment before the tour ends
        report.UsageEvent = "sent";
    }
    // A skipped usage event does not count against this; only the requests above do.
    report.Reached = true;
    return report;
}

} // namespace app
