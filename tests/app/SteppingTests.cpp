// Settled stepping, what a scripted tour's frames rest on: a frame sees every request and
// worker job started before it, whatever the speed of the machine or the server, and nothing
// started during it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "app/Stepping.h"
#include "platform/engine/Engine.h"
#include "platform/engine/WorkerPool.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"
#include "support/LoopbackServer.h"

namespace {

// The settled frames stepped until _done held (at most 600).
long SettledFramesUntil(engine::Engine& _engine, const std::function<bool()>& _done) {
    const int64_t before = _engine.GetClock().FrameCount();
    EXPECT_TRUE(app::StepSettledUntil(_engine, _done, 600));
    return static_cast<long>(_engine.GetClock().FrameCount() - before);
}

TEST(SettledStepping, AReplyArrivesInTheFrameAfterItsRequestHoweverSlowTheServer) {
    tessel_test::LoopbackServer server;
    server.Routes().Get(R"(/after/(\d+))", [](const httplib::Request& _request, httplib::Response& _response) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(_request.matches[1])));
        _response.set_content("ok", "text/plain");
    });
    server.Start();
    engine::Engine engine;
    for (const int delay : {0, 400}) {
        SCOPED_TRACE(delay);
        bool done = false;
        auto request = http::Request::Create(http::Method::Get, server.Origin() + "/after/" + std::to_string(delay),
                                             [&](http::Request&, const http::Response*) { done = true; });
        request->Send();
        EXPECT_EQ(SettledFramesUntil(engine, [&] { return done; }), 1);
        EXPECT_EQ(request->GetState(), http::State::Finished);
    }
}

// A worker's completion that reaches the queue while the frame's drain still runs waits for
// the next frame, as it would on a machine where the worker was slower.
TEST(SettledStepping, WorkStartedInAFrameCompletesInTheNextOneHoweverFastItWas) {
    engine::Engine engine;
    std::atomic<bool> posted{false};
    bool completed = false;
    engine.GetQueue().Post([&] {
        engine.GetWorkers().Post([&] {
            engine.GetQueue().Post([&] { completed = true; });
            posted = true;
        });
        while (!posted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    app::StepSettled(engine);
    EXPECT_FALSE(completed) << "ran in the frame that started it";
    app::StepSettled(engine);
    EXPECT_TRUE(completed);
    EXPECT_EQ(engine.GetQueue().GetDrainBudget(), engine::MainThreadQueue::DrainBudget) << "other stepping keeps its budget";
}

} // namespace
