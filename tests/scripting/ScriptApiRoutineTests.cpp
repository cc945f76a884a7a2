// Script routines on the experience entry, and voice capture, through the test experience
// "ApiTests" (modules/ApiRoutines.cs).
#include <gtest/gtest.h>

#include "ScriptApiFixture.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/script/ManagedException.h"
#include "runtime/ARAlgorithmEntry.h"

namespace tessel_test {
namespace {

class ScriptApiRoutineTest : public ScriptApiTest {
protected:
    void SetUp() override {
        ScriptApiTest::SetUp();
        // Routines run on this component; the test that destroys it shows that they cannot start
        // otherwise.
        engine::SceneObject::Create("Entry")->AddComponent<TesselModule::Runtime::Cores::ARAlgorithmEntry>();
    }
};

TEST_F(ScriptApiRoutineTest, ARoutineWaitsForWhatItYields) {
    Call("RunWaiting");
    // Noted without a step: the routine runs up to its first yield inside the call that starts it.
    EXPECT_EQ(Calls(), "started;");
    engine.Step();
    EXPECT_EQ(Calls(), "next frame;");

    // Read right after the step that resumed the routine, when its wait begins. 1.9 seconds then
    // fall just short of the two, and the total is measured in engine time.
    const double waitStart = engine::Time::GetTime();
    engine.StepSeconds(1.9);
    EXPECT_EQ(Calls(), "");

    EXPECT_EQ(StepUntilNoted(), "two seconds later;");
    EXPECT_GE(engine::Time::GetTime() - waitStart, 2.0);
}

TEST_F(ScriptApiRoutineTest, AStoppedRoutineIsNotSteppedAgain) {
    Call("RunForever");
    engine.Step();
    // One tick from the start itself and one from the step.
    EXPECT_EQ(Calls(), "tick;tick;");
    Call("StopForever");
    engine.StepFrames(3);
    EXPECT_EQ(Calls(), "");
}

TEST_F(ScriptApiRoutineTest, WithoutTheEntryARoutineCannotStart) {
    engine::DestroyImmediate(engine::SceneObject::Find("Entry"));
    try {
        Call("RunWaiting");
        // Reached only if Call returned; the expected way out is the script's exception, which
        // arrives here as a ManagedException.
        ADD_FAILURE() << "the routine started without the experience entry";
    } catch (const script::ManagedException& _error) {
        EXPECT_NE(_error.Message().find("no experience entry component"), std::string::npos) << _error.Message();
    }
}

TEST_F(ScriptApiRoutineTest, VoiceAndDeviceInfoComeFromTheDeviceApi) {
    EXPECT_EQ(Call("StopVoice"), "null");  // nothing captured
    const std::string info = Call("DeviceInfo");
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(info.rfind("{\"deviceModel\":", 0), 0u) << info;
    EXPECT_NE(info.find("\"supportsImageEffects\":true"), std::string::npos) << info;
    EXPECT_NE(info.find("\"unsupportedIdentifier\":\"n/a\""), std::string::npos) << info;
}

} // namespace
} // namespace tessel_test
