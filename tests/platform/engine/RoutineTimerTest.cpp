/*
 * Checks work that waits for frames or for time: coroutines started on a behaviour, calls delayed
 * by name, and the handling of exceptions thrown during a frame. Scripts append entries to the
 * host's trace, some tagged with the frame number, so a test can tell when each part ran. The
 * fixture supplies an engine and one host, and tests move time on by stepping that engine; the
 * last test builds its own engine for each case.
 */
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/EngineFixture.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"

namespace {

class Host : public engine::Behaviour {
    TESSEL_COMPONENT(Host)
public:
    std::vector<std::string> Trace;
    int Ticks = 0;
    void Tick() { ++Ticks; }
    void Render() { Trace.push_back("render@" + std::to_string(engine::Time::FrameCount())); }
};

// Makes Tick callable by its name, which InvokeRepeating relies on; an unregistered name without a
// function is refused with PreconditionError.
void Host::DescribeType(engine::TypeBuilder<Host>& _type) { _type.Method("Tick", &Host::Tick); }

class RoutineTimerTest : public tessel_test::EngineTest {
protected:
    Host* host = engine::SceneObject::Create("Host")->AddComponent<Host>();
};

engine::Routine Child(Host* _host) {
    _host->Trace.push_back("child");
    co_await engine::NextFrame();
    _host->Trace.push_back("child done");
}

engine::Routine Script(Host* _host) {
    // Reached inside StartRoutine, before the next step, which is why the entry reads start@1.
    _host->Trace.push_back("start@" + std::to_string(engine::Time::FrameCount()));
    co_await engine::EndOfFrame();
    _host->Trace.push_back("end@" + std::to_string(engine::Time::FrameCount()));
    co_await engine::WaitForSeconds(0.5);
    _host->Trace.push_back("waited@" + std::to_string(engine::Time::FrameCount()));
    // The child runs to its own first wait within the same frame, and this routine resumes in the
    // step that finishes the child.
    co_await Child(_host);
    _host->Trace.push_back("after child@" + std::to_string(engine::Time::FrameCount()));
}

TEST_F(RoutineTimerTest, RoutineWaitsForEndOfFrameSecondsAndAChild) {
    engine.Step();  // frame 1: Start
    engine.AddSystem(engine::FramePhase::Render, 0, [this] { host->Render(); });
    engine::RoutineHandle handle = host->StartRoutine(Script(host));
    EXPECT_TRUE(handle.IsRunning());
    engine.Step();  // frame 2: the end-of-frame wait resumes after this frame's rendering
    EXPECT_EQ(host->Trace, (std::vector<std::string>{"start@1", "render@2", "end@2"}));
    host->Trace.clear();
    auto has = [&](const std::string& _prefix) {
        // Matches by prefix because the frame numbers vary; "child" therefore matches "child done"
        // as well.
        for (const auto& t : host->Trace)
            if (t.rfind(_prefix, 0) == 0) return true;
        return false;
    };
    int frames = 0;
    while (!has("waited@") && frames < 120) {
        engine.Step();
        ++frames;
    }
    EXPECT_NEAR(frames, 30, 1) << "half a second at 60 frames a second";
    EXPECT_TRUE(has("child"));
    EXPECT_FALSE(has("child done")) << "the child waits a frame of its own";
    engine.Step();
    EXPECT_TRUE(has("child done"));
    EXPECT_TRUE(has("after child@"));
    EXPECT_FALSE(handle.IsRunning());
}

engine::Routine Forever(int* _counter) {
    for (;;) {
        // The first increment happens in StartRoutine and one more follows per frame: 1 + 3 = 4
        // after three steps.
        ++*_counter;
        co_await engine::NextFrame();
    }
}

TEST_F(RoutineTimerTest, RoutinesStopWhenTheHostIsDisabledOrDestroyed) {
    int counter = 0;
    host->StartRoutine(Forever(&counter));
    engine.StepFrames(3);
    EXPECT_EQ(counter, 4);
    host->SetEnabled(false);
    engine.StepFrames(3);
    EXPECT_EQ(counter, 4);
    host->SetEnabled(true);
    // Adds one at the start, giving 5; the object is destroyed before a frame can add another.
    host->StartRoutine(Forever(&counter));
    engine::DestroyImmediate(host->GetSceneObject());
    engine.StepFrames(2);
    EXPECT_EQ(counter, 5);
}

engine::Routine Failing() {
    // The wait moves the throw out of StartRoutine and into a frame, where it is caught and
    // logged.
    co_await engine::NextFrame();
    throw std::runtime_error("routine broke");
}

TEST_F(RoutineTimerTest, WaitUntilAndAFailingRoutine) {
    bool open = false;
    int passed = 0;
    // The pointers are parameters because a coroutine copies its parameters into its own state,
    // while captures would stay in the lambda object.
    auto gate = [](bool* _open, int* _passed) -> engine::Routine {
        co_await engine::WaitUntil{[_open] { return *_open; }};
        ++*_passed;
    };
    host->StartRoutine(gate(&open, &passed));
    host->StartRoutine(Failing());
    engine.StepFrames(3);
    EXPECT_EQ(passed, 0);
    open = true;
    // The condition is checked again in this frame, and the waiting routine continues although
    // another one on the same host has failed.
    engine.Step();
    EXPECT_EQ(passed, 1);
    EXPECT_TRUE(log.ContainsPart(engine::LogLevel::Error, "Unhandled exception in a routine of Host: routine broke"));
}

TEST_F(RoutineTimerTest, NamedDelayedCallsRepeatAndCancelByName) {
    host->InvokeRepeating("Tick", 0.0, 1.0);  // a registered method, first call this frame
    int once = 0;
    // A call with its own function needs no registered method; the name serves to query or cancel
    // it.
    host->Invoke("Once", 0.25, [&] { ++once; });
    engine.Step();
    EXPECT_EQ(host->Ticks, 1);
    // Calls are due 1 s and 2 s after the first, so Ticks goes from 1 to 3; the extra 0.05 s keeps
    // the last one clear of the boundary.
    engine.StepSeconds(2.05);
    EXPECT_EQ(host->Ticks, 3);
    EXPECT_EQ(once, 1);
    EXPECT_TRUE(host->IsInvoking("Tick"));
    EXPECT_FALSE(host->IsInvoking("Once"));
    host->CancelInvoke("Tick");
    engine.StepSeconds(2.0);
    EXPECT_EQ(host->Ticks, 3);
    EXPECT_FALSE(host->IsInvoking("Tick"));
    EXPECT_THROW(host->Invoke("Missing", 1.0), engine::PreconditionError);
}

TEST_F(RoutineTimerTest, DelayedCallsEndWithTheirBehaviour) {
    host->InvokeRepeating("Tick", 0.5, 0.5);
    engine::Destroy(host->GetSceneObject());
    engine.StepSeconds(2.0);
    EXPECT_EQ(engine.GetTimers().Count(), 0u);
}

// Whatever a frame calls may throw: the failure is logged, the rest of the frame runs and the
// engine keeps stepping.
TEST(FrameFailureTest, AThrowingFrameCallIsLoggedAndTheFrameGoesOn) {
    struct Case {
        const char* Name;
        std::function<void(engine::Engine&, Host&, std::function<void()>)> Arm;
        bool StdException;
        std::string Logged;
    };
    const std::vector<Case> cases = {
        {"delayed call", [](engine::Engine& _e, Host&, auto _throw) { _e.Schedule(0.0, _throw); }, true,
         "Unhandled exception in a delayed call: boom"},
        {"named delayed call", [](engine::Engine&, Host& _h, auto _throw) { _h.Invoke("Fire", 0.0, _throw); }, true,
         "Unhandled exception in Host.Invoke 'Fire': boom"},
        {"animation system",
         [](engine::Engine& _e, Host&, auto _throw) { _e.AddSystem(engine::FramePhase::Animation, 5, _throw); }, true,
         "Unhandled exception in a system of phase Animation (order 5): boom"},
        {"render system, not a std::exception",
         [](engine::Engine& _e, Host&, auto _throw) { _e.AddSystem(engine::FramePhase::Render, -3, _throw); }, false,
         "Unhandled exception in a system of phase Render (order -3): unknown error"},
        {"main-thread closure, not a std::exception",
         [](engine::Engine& _e, Host&, auto _throw) { _e.GetQueue().Post(_throw); }, false,
         "Unhandled exception in a main-thread closure: unknown error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        engine::Engine engine;
        engine::LogCapture log;
        Host* host = engine::SceneObject::Create("Host")->AddComponent<Host>();
        // Shared so that copies of the closure made by std::function see one flag; a flag held by
        // value would be separate in each copy.
        auto thrown = std::make_shared<bool>(false);
        c.Arm(engine, *host, [thrown, isStd = c.StdException] {
            // exchange returns the old value: false on the first call, which goes on to throw, and
            // true afterwards. Systems run again in later frames, so the steps at the end need
            // this.
            if (std::exchange(*thrown, true)) return;
            if (isStd) throw std::runtime_error("boom");
            throw 42;
        });
        engine::Ref<engine::SceneObject> doomed = engine::SceneObject::Create("Doomed");
        // Removed only in the last phase, so its disappearance proves that the frame went on after
        // the exception.
        engine::Destroy(doomed.Get());

        ASSERT_NO_THROW(engine.Step());
        EXPECT_TRUE(*thrown);
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.Logged));
        EXPECT_TRUE(doomed.IsNull()) << "the frame's last phase ran";
        EXPECT_FALSE(engine.IsInFrame());
        EXPECT_NO_THROW(engine.StepFrames(2));
    }
}

} // namespace
