#include <gtest/gtest.h>

#include "ScriptHostFixture.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/script/ScriptRuntime.h"
#include "scripting/ScriptComponentAdaptor.h"

namespace {

using engine::LogLevel;
using TesselModule::Runtime::Cores::Common::ScriptComponentAdaptor;

class ComponentRedirectionTest : public tessel_test::ScriptHostTest {
protected:
    void SetUp() override {
        ScriptHostTest::SetUp();
        host = StartHost("HostTests");
        ASSERT_TRUE(host->IsInitialized());
        TakeCalls(*host);
    }
    std::string Attach(const char* _objectName) {
        auto& domain = *host->GetAppDomain();
        return script::ToStdString(domain.InvokeStatic("HostTests.Main", "AttachCounters", {domain.NewString(_objectName)}));
    }
    std::unique_ptr<TesselHook> host;
};

TEST_F(ComponentRedirectionTest, ScriptClassesBecomeComponentsAndGetComponentGivesTheFirstExactType) {
    engine::SceneObject* holder = engine::SceneObject::Create("Holder");
    // Found: the first Counter (not the DerivedCounter added before it); its field
    // initialiser did not run; an absent class gives null; the instance knows its object.
    EXPECT_EQ(Attach("Holder"), "1,True,0,True,False");
    EXPECT_EQ(holder->GetComponents<ScriptComponentAdaptor>().size(), 3u);
    EXPECT_EQ(TakeCalls(*host), "Awake;Awake;Awake;");  // once each, at AddComponent

    engine.Step();
    EXPECT_EQ(TakeCalls(*host), "Start:9;Start:1;Start:2;Update:9;Update:1;Update:2;");
}

// Awake and OnEnable come at AddComponent on an active object and at the first activation of
// an inactive one; either way each message reaches the script once, in the engine's order.
TEST_F(ComponentRedirectionTest, EachLifecycleMessageReachesTheScriptOnceInOrderOnActiveAndInactiveObjects) {
    struct Case {
        bool startsActive;
        const char* expected;  // phases: add | next frame | activate and a frame | deactivate | destroy
    };
    for (const Case& c : {Case{true, "Awake;OnEnable;|Start;||OnDisable;|OnDestroy;"},
                          Case{false, "||Awake;OnEnable;Start;|OnDisable;|OnDestroy;"}}) {
        SCOPED_TRACE(c.startsActive ? "active" : "inactive");
        engine::SceneObject* holder = engine::SceneObject::Create("Lifecycle");
        holder->SetActive(c.startsActive);
        auto& domain = *host->GetAppDomain();
        domain.InvokeStatic("HostTests.Main", "AddLifecycle", {domain.NewObjectHandle("Engine.SceneObject", holder)});
        std::string calls = TakeCalls(*host) + "|";
        engine.Step();
        calls += TakeCalls(*host) + "|";
        holder->SetActive(true);
        engine.Step();
        calls += TakeCalls(*host) + "|";
        holder->SetActive(false);
        calls += TakeCalls(*host) + "|";
        engine.GetScene().DestroyImmediate(holder);
        calls += TakeCalls(*host);
        EXPECT_EQ(calls, c.expected);
        EXPECT_FALSE(log.ContainsPart(LogLevel::Error, ""));
    }
}

TEST_F(ComponentRedirectionTest, EachAdaptorLooksAMethodUpOnceAndRemembersMisses) {
    engine::SceneObject* holder = engine::SceneObject::Create("Holder");
    Attach("Holder");
    // One frame in six fits no fixed step, and how many frames the load took varies, so step
    // until FixedUpdate has been called rather than a single frame.
    StepFixed();
    auto* adaptor = holder->GetComponents<ScriptComponentAdaptor>().front();
    const int afterFirstFixedStep = adaptor->LookupCount();
    EXPECT_EQ(afterFirstFixedStep, 10)
        << "the four pointer events at Awake; Awake, OnEnable, Start, Update, LateUpdate and FixedUpdate, once each";
    StepFixed(3);
    // Update (found) and LateUpdate / FixedUpdate (absent) are not searched again.
    EXPECT_EQ(adaptor->LookupCount(), afterFirstFixedStep);
}

TEST_F(ComponentRedirectionTest, ScriptComponentsRunOnAfterTheHostIsDisposedUntilTheirObjectGoes) {
    auto loadedDomains = [] { return script::ScriptRuntime::Get().LoadedDomainCount(); };
    const int withHost = loadedDomains();
    engine::SceneObject* holder = engine::SceneObject::Create("Holder");
    Attach("Holder");
    std::shared_ptr<script::ScriptDomain> domain = host->GetAppDomain();
    host->Dispose();
    engine.Step();
    auto take = [&] { return script::ToStdString(domain->InvokeStatic("HostTests.Main", "TakeCalls")); };
    EXPECT_NE(take().find("Update:1;"), std::string::npos);

    engine.GetScene().DestroyImmediate(holder);
    EXPECT_EQ(take(), "OnDestroy:9;OnDestroy:1;OnDestroy:2;");
    domain.reset();
    EXPECT_EQ(loadedDomains(), withHost - 1) << "the domain outlived its host and its last component";
}

TEST_F(ComponentRedirectionTest, AddComponentOnANullObjectFailsInTheScript) {
    auto& domain = *host->GetAppDomain();
    EXPECT_EQ(script::ToStdString(domain.InvokeStatic("HostTests.Main", "AddToNull")), "null reference");
}

} // namespace
