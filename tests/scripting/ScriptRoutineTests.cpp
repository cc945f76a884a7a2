/*
 * Drives ScriptRoutine with real script iterators and checks when each step runs, how a routine
 * ends and what is released afterwards. The fixture starts a script host and adds a component that
 * owns the routines. Script steps and a render-phase system write to one list of notes inside the
 * script domain, so a single string shows their order within a frame. TakeCalls empties that list,
 * so each expectation covers only what happened since the previous one. Tests that need several
 * hosts replace the fixture's host and behaviour in a loop.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ScriptHostFixture.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "scripting/DelegateShapes.h"
#include "scripting/ScriptRoutine.h"

namespace {

using TesselModule::Runtime::Cores::Common::DelegateShapes;
using TesselModule::Runtime::Cores::Common::ScriptRoutine;

// An empty component: it gives the routines an owner that a test can disable or destroy.
class RoutineHost : public engine::Behaviour {
    TESSEL_COMPONENT(RoutineHost)
};
void RoutineHost::DescribeType(engine::TypeBuilder<RoutineHost>&) {}

// Script iterators of AdaptorTests.cs on a host behaviour; a render-phase system notes "R" so
// that the notes show where in the frame each step ran.
class ScriptRoutineTest : public tessel_test::AdaptorHostTest {
public:
    using AdaptorHostTest::host;
    RoutineHost* behaviour = nullptr;

    // The base fixture goes first because the system is added to its engine. The system reads host
    // at each frame, so it follows a test that assigns a new host.
    void SetUp() override {
        AdaptorHostTest::SetUp();
        behaviour = engine::SceneObject::Create("Entry")->AddComponent<RoutineHost>();
        engine.AddSystem(engine::FramePhase::Render, 0, [this] {
            // Some tests dispose the host and keep stepping; GetAppDomain is null from then on,
            // and Note would dereference it.
            if (host && host->GetAppDomain()) Note("R");
        });
    }
    void Note(const char* _call) {
        auto& domain = *host->GetAppDomain();
        domain.InvokeStatic("AdaptorTests.Main", "Note", {domain.NewString(_call)});
    }
    // Only creates the iterator. As with any C# iterator method, its body does not run until the
    // first step, which Start takes.
    script::ManagedObject* Iterator(const char* _method) {
        return host->GetAppDomain()->InvokeStatic("AdaptorTests.Main", _method);
    }
};

TEST_F(ScriptRoutineTest, EachYieldIsHonoured) {
    ScriptRoutine::Start(*behaviour, host->GetAppDomain(), Iterator("Steps"));
    EXPECT_EQ(TakeCalls(*host), "0;");  // synchronously up to the first yield
    engine.Step();
    EXPECT_EQ(TakeCalls(*host), "1;R;");  // null: the next frame, before rendering

    // Taken after the step that noted "1", in the frame where the two-second wait begins, so the
    // lower bound of 2.0 below is exact.
    const double waitStart = engine::Time::GetTime();
    // Stops short of the two seconds. Only the absence of "2" is checked, since the number of "R;"
    // notes depends on how many frames 1.9 seconds take.
    engine.StepSeconds(1.9);
    EXPECT_EQ(TakeCalls(*host).find('2'), std::string::npos);
    std::string frame;
    // Goes on frame by frame until a frame holds more than the render note, so that frame's notes
    // are seen alone. The limit of 2.1 keeps a wait that never ends from looping forever.
    do {
        ASSERT_LT(engine::Time::GetTime() - waitStart, 2.1) << "the two seconds never ended";
        engine.Step();
        frame = TakeCalls(*host);
    } while (frame == "R;");
    EXPECT_EQ(frame, "2;R;3;");
    EXPECT_GE(engine::Time::GetTime() - waitStart, 2.0);
    // WaitForEndOfFrame resumed after rendering of the same frame; then the iterator ended.
    EXPECT_EQ(ScriptRoutine::RunningCount(), 0);
    engine.Step();
    EXPECT_EQ(TakeCalls(*host), "R;");
}

TEST_F(ScriptRoutineTest, OtherYieldedValuesWaitOneFrame) {
    ScriptRoutine::Start(*behaviour, host->GetAppDomain(), Iterator("YieldsAString"));
    EXPECT_EQ(TakeCalls(*host), "");
    engine.Step();
    EXPECT_EQ(TakeCalls(*host), "after;R;");
}

TEST_F(ScriptRoutineTest, EveryWayOfStoppingEndsTheIterator) {
    struct Case {
        const char* Name;
        const char* After;  // the notes of the next three frames
        std::function<void(ScriptRoutineTest&, const engine::RoutineHandle&, script::ManagedObject*)> Stop;
    };
    const Case cases[] = {
        {"by handle", "R;R;R;", [](auto& _t, const auto& _h, auto*) { ScriptRoutine::Stop(*_t.behaviour, _h); }},
        {"by iterator", "R;R;R;", [](auto& _t, const auto&, auto* _it) { ScriptRoutine::Stop(*_t.behaviour, _it); }},
        {"host disabled", "R;R;R;", [](auto& _t, const auto&, auto*) { _t.behaviour->SetEnabled(false); }},
        // The object goes at the end of the frame, after that frame's step.
        {"host destroyed", "tick;R;R;R;", [](auto& _t, const auto&, auto*) { engine::Destroy(_t.behaviour->GetSceneObject()); }},
        {"script host disposed", "", [](auto& _t, const auto&, auto*) { _t.host->Dispose(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case needs its own host, since the last one disposes it. Assigning the fixture's
        // members makes Iterator, Note and the render system use the new one.
        host = StartHost("AdaptorTests");
        behaviour = engine::SceneObject::Create("Entry")->AddComponent<RoutineHost>();
        // This copy outlives the host's own, so the last case can count who else still holds the
        // domain.
        auto domain = host->GetAppDomain();
        script::ManagedObject* iterator = Iterator("Forever");
        const engine::RoutineHandle routine = ScriptRoutine::Start(*behaviour, domain, iterator);
        engine.Step();
        // The first tick comes from Start itself, the second from the frame's step, and "R" from
        // the rendering of that frame.
        EXPECT_EQ(TakeCalls(*host), "tick;tick;R;");
        EXPECT_EQ(ScriptRoutine::RunningCount(), 1);

        c.Stop(*this, routine, iterator);
        engine.StepFrames(3);
        EXPECT_FALSE(routine.IsRunning());
        EXPECT_EQ(ScriptRoutine::RunningCount(), 0);
        // A disposed host has no domain to take notes from, so the empty After of that case is
        // never compared.
        if (host->GetAppDomain()) {
            EXPECT_EQ(TakeCalls(*host), c.After);
        } else {
            // Nothing of the disposed experience keeps its domain loaded.
            EXPECT_TRUE(domain->IsDisposed() || domain.use_count() == 1);
        }
    }
}

// The first step runs inside Start, before the routine's handle exists; a stop asked for
// then must hold as well (a script that ends its experience before its first yield).
TEST_F(ScriptRoutineTest, AStopDuringTheFirstStepHolds) {
    // There is no case by handle here: the handle is only returned once the first step is over.
    struct Case {
        const char* Name;
        std::function<void(ScriptRoutineTest&, script::ManagedObject*)> Stop;
    };
    const Case cases[] = {
        {"by iterator", [](auto& _t, auto* _it) { ScriptRoutine::Stop(*_t.behaviour, _it); }},
        {"every routine of the domain", [](auto& _t, auto*) { ScriptRoutine::StopAll(*_t.host->GetAppDomain()); }},
        {"script host disposed", [](auto& _t, auto*) { _t.host->Dispose(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        host = StartHost("AdaptorTests");
        behaviour = engine::SceneObject::Create("Entry")->AddComponent<RoutineHost>();
        auto domain = host->GetAppDomain();
        // Captured by reference because of a circular need: the delegate must exist before the
        // iterator that calls it, yet has to stop that iterator. It is assigned before Start runs
        // the delegate.
        script::ManagedObject* iterator = nullptr;
        script::ManagedObject* first = DelegateShapes::ToManaged(domain, [&] { c.Stop(*this, iterator); });
        iterator = domain->InvokeStatic("AdaptorTests.Main", "CallsFirst", {first});
        const engine::RoutineHandle routine = ScriptRoutine::Start(*behaviour, domain, iterator);
        EXPECT_FALSE(routine.IsRunning());
        EXPECT_EQ(ScriptRoutine::RunningCount(), 0);
        engine.StepFrames(3);
        EXPECT_EQ(ScriptRoutine::RunningCount(), 0);
        if (host->GetAppDomain()) {
            // The one tick belongs to the step inside Start; the three frames add only their
            // render notes. A second tick would mean that the stop was forgotten once the first
            // step returned.
            EXPECT_EQ(TakeCalls(*host), "tick;R;R;R;") << "stepped again after its stop";
        } else {
            EXPECT_TRUE(domain->IsDisposed() || domain.use_count() == 1) << "the stopped routine keeps the domain";
        }
    }
}

TEST_F(ScriptRoutineTest, AScriptExceptionEndsTheRoutineAndIsLogged) {
    const engine::RoutineHandle routine = ScriptRoutine::Start(*behaviour, host->GetAppDomain(), Iterator("ThrowsOnSecondStep"));
    engine.StepFrames(2);
    EXPECT_FALSE(routine.IsRunning());
    // "first" was noted inside Start. The throw leaves no note and does not escape StepFrames, so
    // both frames still render.
    EXPECT_EQ(TakeCalls(*host), "first;R;R;");
    EXPECT_TRUE(log.ContainsPart(engine::LogLevel::Error, "routine broke"));
}

TEST_F(ScriptRoutineTest, CallersMistakes) {
    // Null starts nothing; a non-iterator is refused; a call from script code uses its domain.
    EXPECT_FALSE(ScriptRoutine::Start(*behaviour, host->GetAppDomain(), nullptr).IsValid());
    EXPECT_THROW(ScriptRoutine::Start(*behaviour, host->GetAppDomain(), host->GetAppDomain()->NewString("x")),
                 engine::PreconditionError);
    const engine::RoutineHandle routine = ScriptRoutine::Start(*behaviour, Iterator("Forever"));
    EXPECT_TRUE(routine.IsRunning());
    // The tick is there without a frame having been stepped, so this overload also runs the first
    // step at once.
    EXPECT_EQ(TakeCalls(*host), "tick;");
}

} // namespace
