/*
 * Steps the engine by fixed 1/60 s frames and checks when tweens start, move, loop, pause, end and
 * call back. Most tests tween the fixture's float through a getter and a setter, with a linear
 * curve, so the expected value follows directly from the frame count. Handles stay usable after
 * their tween has ended, which is how the tests see that it stopped. The later tests cover what
 * may happen in the middle of a run: destroyed targets, callbacks that start or kill tweens,
 * exceptions, and an engine that goes away before the handle.
 */
#include <memory>
#include <stdexcept>
#include <vector>

#include "support/EngineFixture.h"
#include "platform/engine/Errors.h"
#include "platform/engine/SceneObject.h"
#include "platform/tween/TweenManager.h"
#include "platform/tween/Tweens.h"

namespace {

using tween::Ease;

// A float owned by a scene object, tweened through the generic getter/setter form.
class TweenTimingTest : public tessel_test::EngineTest {
protected:
    engine::SceneObject* owner = engine::SceneObject::Create("Owner");
    float value = 0.f;
    int setterCalls = 0;

    void SetUp() override { engine.Step(); }  // the first frame has no delta: count from here

    // Both lambdas work on the fixture's value, so a test can change it between frames and the
    // getter will see that. The tween belongs to owner, and destroying owner stops it. The
    // returned handle is chained further by the callers to add delays, loops and callbacks.
    tween::TweenHandle ValueTo(float _to, double _duration) {
        return tween::To(
                   owner, [this] { return value; },
                   [this](float _v) {
                       value = _v;
                       ++setterCalls;
                   },
                   _to, _duration)
            .SetEase(Ease::Linear);
    }
};

TEST_F(TweenTimingTest, ReachesTheEndExactlyOnTimeAndCompletesOnce) {
    int completed = 0;
    float valueAtComplete = -1.f;
    auto handle = ValueTo(10.f, 1.0).OnComplete([&] {
        ++completed;
        valueAtComplete = value;
    });
    engine.StepFrames(30);
    EXPECT_NEAR(value, 5.f, 1e-4f);
    engine.StepFrames(29);
    EXPECT_LT(value, 10.f);
    EXPECT_EQ(completed, 0);
    EXPECT_TRUE(handle.IsActive());
    engine.Step();  // frame 60: one second of 1/60 s steps
    EXPECT_EQ(value, 10.f);
    EXPECT_EQ(valueAtComplete, 10.f) << "the final value is set before OnComplete";
    EXPECT_FALSE(handle.IsActive());
    // The extra frames show that an ended tween does not complete again and that the manager has
    // let go of it.
    engine.StepFrames(10);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(tween::TweenManager::Current().ActiveCount(), 0u);
}

TEST_F(TweenTimingTest, DelayWaitsOnScaledTimeAndTheStartValueIsReadWhenItStarts) {
    auto handle = ValueTo(10.f, 1.0).SetDelay(0.5);
    // The delay of 0.5 s is 30 frames, so frame 20 is still inside it and the setter has not been
    // called.
    engine.StepFrames(20);
    EXPECT_EQ(setterCalls, 0);
    value = 4.f;  // changed during the delay: the tween starts from here
    engine.StepFrames(10);  // 0.5 s: the delay is over, the run begins at its start value
    EXPECT_EQ(value, 4.f);
    // Half of the run from 4 to 10 gives 4 + 6 * 0.5 = 7. Had the start value been read when the
    // tween was created, this would be 5.
    engine.StepFrames(30);
    EXPECT_NEAR(value, 7.f, 1e-4f);

    engine.GetClock().SetTimeScale(0.0);
    // At time scale 0 the frames go by without moving the tween, and the 30 frames after it is
    // restored are just the half that was left.
    engine.StepFrames(30);
    EXPECT_NEAR(value, 7.f, 1e-4f) << "tweens follow scaled time";
    engine.GetClock().SetTimeScale(1.0);
    engine.StepFrames(30);
    EXPECT_EQ(value, 10.f);
    EXPECT_FALSE(handle.IsActive());
}

TEST_F(TweenTimingTest, KillStopsWhereItIsOrJumpsToTheEnd) {
    struct Case {
        const char* Name;
        bool Complete;
        int FramesBeforeKill;  // 0: during the delay
        float Expected;
        int CompletedCalls;
    };
    const Case cases[] = {
        {"kill while running", false, 45, 5.f, 0},
        {"kill with completion while running", true, 45, 10.f, 1},
        {"kill during the delay", false, 10, 0.f, 0},
        {"kill with completion during the delay", true, 10, 10.f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        value = 0.f;
        int completed = 0;
        auto handle = ValueTo(10.f, 1.0).SetDelay(0.25).OnComplete([&] { ++completed; });
        // The delay is 15 frames, so 45 frames are 30 frames of running, half way to 10. After 10
        // frames the tween has not started, yet a kill with completion still sets the end value
        // and calls OnComplete.
        engine.StepFrames(c.FramesBeforeKill);
        handle.Kill(c.Complete);
        EXPECT_FALSE(handle.IsActive());
        EXPECT_NEAR(value, c.Expected, 1e-4f);
        handle.Kill(true);  // an ended tween stays ended
        // The longest remainder is 65 frames, from a kill at frame 10 of 75, so 90 frames would
        // expose a tween that went on running.
        engine.StepFrames(90);
        EXPECT_NEAR(value, c.Expected, 1e-4f);
        EXPECT_EQ(completed, c.CompletedCalls);
    }
}

TEST_F(TweenTimingTest, LoopsRestartFromTheStartValue) {
    int loopEnds = 0, completed = 0;
    auto handle = ValueTo(10.f, 1.0).SetLoops(3).OnLoopComplete([&] { ++loopEnds; }).OnComplete([&] { ++completed; });
    // Frame 90 is the middle of the second loop. The value is 5 because that loop started from 0
    // again, not from the 10 reached by the first.
    engine.StepFrames(90);
    EXPECT_EQ(loopEnds, 1);
    EXPECT_NEAR(value, 5.f, 1e-3f);
    // Frame 179 is the last one before the end: the second loop ended at frame 120 and the third
    // is one frame short.
    engine.StepFrames(89);
    EXPECT_EQ(loopEnds, 2);
    EXPECT_EQ(completed, 0);
    engine.Step();  // three seconds: the last loop ends
    EXPECT_EQ(loopEnds, 2) << "the last loop ends with OnComplete only";
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(value, 10.f);
    EXPECT_FALSE(handle.IsActive());
}

TEST_F(TweenTimingTest, PauseHoldsTheTweenAndItsDelay) {
    auto handle = ValueTo(10.f, 1.0).SetDelay(0.5).Pause();
    engine.StepFrames(120);
    EXPECT_EQ(setterCalls, 0);
    EXPECT_TRUE(handle.IsActive());
    EXPECT_FALSE(handle.IsPlaying());
    handle.Play();
    // The 120 paused frames used up none of the delay: these 60 frames are 30 of delay and 30 of
    // running, which brings the value to 5.
    engine.StepFrames(60);
    EXPECT_NEAR(value, 5.f, 1e-4f);
    handle.Pause();
    engine.StepFrames(60);
    EXPECT_NEAR(value, 5.f, 1e-4f);
    handle.Play();
    engine.StepFrames(30);
    EXPECT_EQ(value, 10.f);
}

TEST_F(TweenTimingTest, TimedLoopRestartsWithoutEnd) {
    std::vector<float> fractions;
    int runs = 0, completed = 0;
    auto handle = tween::TimedLoop(1.0, [&](float _f) { fractions.push_back(_f); })
                      .OnLoopComplete([&] { ++runs; })
                      .OnComplete([&] { ++completed; });
    engine.StepFrames(30);
    EXPECT_NEAR(fractions.back(), 0.5f, 1e-4f);
    engine.StepFrames(30);
    EXPECT_EQ(runs, 1);
    EXPECT_NEAR(fractions.back(), 0.f, 1e-4f) << "the second run starts where the first ended";
    // 1 s plus 9.5 s makes 10.5 s: ten finished runs and half of the eleventh. Time left over at
    // the end of a run has to carry into the next one, or the fraction would drift.
    engine.StepSeconds(9.5);
    EXPECT_EQ(runs, 10);
    EXPECT_NEAR(fractions.back(), 0.5f, 1e-3f);
    EXPECT_TRUE(handle.IsActive());
    EXPECT_EQ(completed, 0);

    handle.Kill(true);  // how the loading bar ends: at its end value
    EXPECT_EQ(fractions.back(), 1.f);
    EXPECT_EQ(completed, 1);
    EXPECT_THROW(tween::TimedLoop(0.0, [](float) {}), engine::PreconditionError);
}

TEST_F(TweenTimingTest, ADestroyedTargetStopsItsTweensQuietly) {
    int callbacks = 0;
    auto handle = ValueTo(10.f, 1.0).OnUpdate([&] { ++callbacks; }).OnComplete([&] { ++callbacks; });
    engine.StepFrames(10);
    // The counts are kept from before the destruction, so a single further setter call or callback
    // would show.
    const int seen = callbacks;
    const int setsBefore = setterCalls;
    engine::DestroyImmediate(owner);
    // Cleared so that the check below sees only what the stopped tween itself might log during the
    // following frames.
    log.Clear();
    engine.StepFrames(60);
    EXPECT_EQ(setterCalls, setsBefore);
    EXPECT_EQ(callbacks, seen);
    EXPECT_FALSE(handle.IsActive());
    EXPECT_TRUE(log.Entries().empty());
    handle.Kill(true);  // on the stopped tween: nothing
    EXPECT_EQ(callbacks, seen);

    // Destroyed at the end of a frame, during its delay.
    auto* other = engine::SceneObject::Create("Other");
    // The tween would need 90 frames, 30 of them delay. Destroying the object after 5 frames and
    // stepping 120 more covers both its start and its end.
    auto delayed = tween::Move(*other->GetTransform(), {1, 2, 3}, 1.0).SetDelay(0.5).OnComplete([&] { ++callbacks; });
    engine.StepFrames(5);
    engine::Destroy(other);
    engine.StepFrames(120);
    EXPECT_FALSE(delayed.IsActive());
    EXPECT_EQ(callbacks, seen);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(TweenTimingTest, KillTweensOfStopsOnlyThatTargetsTweens) {
    auto* a = engine::SceneObject::Create("A");
    auto* b = engine::SceneObject::Create("B");
    int completed = 0;
    auto a1 = tween::Move(*a->GetTransform(), {1, 0, 0}, 1.0).OnComplete([&] { ++completed; });
    auto a2 = tween::Scale(*a->GetTransform(), 2.f, 1.0).OnComplete([&] { ++completed; });
    auto b1 = tween::Move(*b->GetTransform(), {1, 0, 0}, 1.0);
    engine.StepFrames(10);
    // Tweens are found by the object they act on, here the transform and not its scene object. The
    // return value counts the tweens stopped by the call; with true, each is first taken to its
    // end and completes.
    EXPECT_EQ(tween::KillTweensOf(a->GetTransform(), true), 2u);
    EXPECT_EQ(completed, 2);
    EXPECT_EQ(a->GetTransform()->GetPosition(), glm::vec3(1, 0, 0));
    EXPECT_EQ(a->GetTransform()->GetLocalScale(), glm::vec3(2));
    EXPECT_FALSE(a1.IsActive());
    EXPECT_FALSE(a2.IsActive());
    EXPECT_TRUE(b1.IsActive());
    EXPECT_EQ(tween::KillTweensOf(b->GetTransform()), 1u);
    // Tweens that have already ended are not counted again.
    EXPECT_EQ(tween::KillTweensOf(b->GetTransform()), 0u);
}

TEST_F(TweenTimingTest, CallbacksMayStartAndKillTweensWhileTheManagerRuns) {
    // A completes and starts B from its callback; B runs to its end.
    int bDone = 0;
    tween::TweenHandle b;
    // The callback adds a tween while the manager is working through its tweens. At frame 30 the
    // value is still 10, the start value of the new tween, which then needs the next 30 frames to
    // get to 0.
    ValueTo(10.f, 0.5).OnComplete([&] {
        b = ValueTo(0.f, 0.5).OnComplete([&] { ++bDone; });
    });
    engine.StepFrames(30);
    EXPECT_EQ(value, 10.f);
    EXPECT_TRUE(b.IsActive());
    engine.StepFrames(30);
    EXPECT_EQ(value, 0.f) << "the tween started from the completion callback ran";
    EXPECT_EQ(bDone, 1);

    // An update callback kills itself and a tween later in the list, and completes a third.
    float other = 0.f, third = 0.f;
    // Declared ahead of the tweens because the callback refers to all three handles. It first runs
    // when frames are stepped, by which time they have been assigned.
    tween::TweenHandle self, later, completedByCallback;
    self = ValueTo(10.f, 1.0).OnUpdate([&] {
        self.Kill();
        later.Kill();
        completedByCallback.Kill(true);
    });
    // A null target means the tween is tied to no object. It was created after self, so self's
    // callback kills it before it has set anything, and other stays 0.
    later = tween::To(nullptr, [&] { return other; }, [&](float _v) { other = _v; }, 1.f, 1.0);
    completedByCallback = tween::To(nullptr, [&] { return third; }, [&](float _v) { third = _v; }, 1.f, 1.0);
    engine.StepFrames(5);
    EXPECT_FALSE(self.IsActive());
    EXPECT_FALSE(later.IsActive());
    EXPECT_EQ(other, 0.f);
    EXPECT_EQ(third, 1.f);
}

TEST_F(TweenTimingTest, AThrowingCallbackIsLoggedAndStopsOnlyItsTween) {
    auto failing = ValueTo(10.f, 1.0).OnUpdate([] { throw std::runtime_error("boom"); });
    float other = 0.f;
    // Created after the failing tween, so it also shows that the exception does not cut short the
    // manager's pass over the rest of the list.
    auto healthy = tween::To(nullptr, [&] { return other; }, [&](float _v) { other = _v; }, 1.f, 1.0);
    engine.StepFrames(60);
    EXPECT_FALSE(failing.IsActive());
    EXPECT_EQ(other, 1.f);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Unhandled exception in tween::To: boom"));
}

TEST_F(TweenTimingTest, InterfaceValueTweensReachTheirTargets) {
    float alpha = 1.f, fill = 0.f;
    glm::vec4 colour{1, 1, 1, 1};
    glm::vec2 anchored{0, 0};
    tween::Fade(owner, [&] { return alpha; }, [&](float _v) { alpha = _v; }, 0.f, 0.25);
    tween::Fill(owner, [&] { return fill; }, [&](float _v) { fill = _v; }, 1.f, 0.25);
    tween::Color(owner, [&] { return colour; }, [&](glm::vec4 _v) { colour = _v; }, {1, 0, 0, 0.5f}, 0.25);
    tween::AnchorPos(owner, [&] { return anchored; }, [&](glm::vec2 _v) { anchored = _v; }, {-300, 20}, 0.25);
    // 0.25 s is 15 frames. The ends are compared exactly, which holds whatever the default curve
    // does on the way.
    engine.StepFrames(15);
    EXPECT_EQ(alpha, 0.f);
    EXPECT_EQ(fill, 1.f);
    EXPECT_EQ(colour, glm::vec4(1, 0, 0, 0.5f));
    EXPECT_EQ(anchored, glm::vec2(-300, 20));
}

TEST_F(TweenTimingTest, BadArgumentsArePreconditionFailures) {
    // Each call has to throw at once, not when a later frame runs the tween.
    EXPECT_THROW(ValueTo(1.f, -1.0), engine::PreconditionError);
    EXPECT_THROW(ValueTo(1.f, 1.0).SetLoops(0), engine::PreconditionError);
    EXPECT_THROW(ValueTo(1.f, 1.0).SetDelay(-0.1), engine::PreconditionError);
    // A null target is accepted elsewhere, so it is the empty getter that is refused here.
    EXPECT_THROW(tween::To(nullptr, {}, [](float) {}, 1.f, 1.0), engine::PreconditionError);
}

// Uses no fixture, so the engine in the inner block is the only one. Once it is gone the handle
// reports inactive, killing through it does nothing, and a new tween has no engine to run in.
TEST(TweenHandleTest, AHandleOutlivesItsEngine) {
    tween::TweenHandle handle;
    {
        engine::Engine engine;
        handle = tween::TimedLoop(1.0, [](float) {});
        engine.StepFrames(3);
        EXPECT_TRUE(handle.IsActive());
    }
    EXPECT_FALSE(handle.IsActive());
    handle.Kill(true);
    EXPECT_THROW(tween::TimedLoop(1.0, [](float) {}), engine::PreconditionError) << "no engine";
}

} // namespace
