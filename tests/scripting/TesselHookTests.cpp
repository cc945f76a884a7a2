/*
 * Checks how TesselHook loads a script module, runs its entry points and forwards the engine's
 * callbacks to it. The test scripts note each call they receive, and TakeCalls returns those notes
 * and empties them, so many tests first discard the notes of loading. Loading finishes some frames
 * after InitializeHook: StartHost serves the tests that want the outcome, while those about
 * loading itself build a TesselHook directly. Disposed, failed and refused hosts are then called
 * again to show that forwarding to them does nothing.
 */
#include <gtest/gtest.h>

#include "ScriptHostFixture.h"
#include "content/AssetsLoader.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/script/ManagedException.h"
#include "platform/script/ScriptRuntime.h"

namespace {

using engine::LogLevel;
using tessel_test::ScriptHostTest;

class TesselHookTest : public ScriptHostTest {};

TEST_F(TesselHookTest, EntryPointsRunOnceInOrderThenEveryTickReachesTheScript) {
    auto host = StartHost("HostTests");
    ASSERT_TRUE(host->IsInitialized());
    EXPECT_EQ(host->GetRuntimeEntryPoint(), "HostTests.Main");
    // The number after OnLoad is a counter in the script's static state; a later test uses it to
    // tell domains apart.
    EXPECT_EQ(TakeCalls(*host), "OnLoad#1;InitMonoScripts;");

    engine.Step();
    // The host is not driven by engine.Step: two direct calls give exactly two notes, and the step
    // before them gives none.
    host->OnUpdate();
    host->OnUpdate();
    EXPECT_EQ(TakeCalls(*host), "OnUpdate;OnUpdate;");
    EXPECT_FLOAT_EQ(host->GetDeltaTime(), static_cast<float>(engine::Time::DeltaTime()));
}

TEST_F(TesselHookTest, ForwardersPassTheirArgumentsInTheScriptsOrder) {
    auto host = StartHost("HostTests");
    TakeCalls(*host);
    engine::SceneObject* self = engine::SceneObject::Create("Gate");
    engine::SceneObject* other = engine::SceneObject::Create("Ball");

    host->OnEvent(nullptr, R"({"kind":"tap"})");
    // The values all differ so that a swapped argument shows. glm::quat takes w first, so the 0.25
    // that ends the expected note is w.
    host->OnFocusSlamStateChange(true, false, {1.5f, 2.f, -3.f}, glm::quat(0.25f, 0.f, 1.f, 0.f));
    host->OnCollisionEnter(other);
    host->OnCollisionStay(other);
    host->OnCollisionExit(other);
    host->OnTriggerEnter(self, other);
    host->OnTriggerStay(self, other);
    host->OnTriggerExit(self, other);
    host->ReleaseMemory();

    EXPECT_EQ(TakeCalls(*host),
              "OnEvent:{\"kind\":\"tap\"};Focus:True,False,1.5,2,-3,0.25;"
              "CollisionEnter:Ball;CollisionStay:Ball;CollisionExit:Ball;"
              "TriggerEnter:Gate>Ball;TriggerStay:Gate>Ball;TriggerExit:Gate>Ball;Release;");
    // The host also keeps the event's text, readable after the script has handled it.
    EXPECT_EQ(host->GetEventDict(), R"({"kind":"tap"})");
}

TEST_F(TesselHookTest, AnOnUpdateWithoutTheFloatParameterIsNeverCalled) {
    // "LoadOnly" has OnLoad and InitMonoScripts, and an OnUpdate() without parameter.
    auto host = StartHost("LoadOnly");
    ASSERT_TRUE(host->IsInitialized());
    EXPECT_EQ(TakeCalls(*host), "OnLoad;InitMonoScripts;");
    // The parameterless OnUpdate does not match the expected signature, so these calls do nothing
    // instead of failing on a wrong argument count.
    for (int frame = 0; frame < 3; ++frame) host->OnUpdate();
    EXPECT_EQ(TakeCalls(*host), "");
    EXPECT_FALSE(log.ContainsPart(LogLevel::Error, ""));
}

TEST_F(TesselHookTest, AnExceptionInOnLoadIsLoggedWithItsMessageAndNothingIsForwarded) {
    auto host = StartHost("ThrowsOnLoad");
    EXPECT_TRUE(log.ContainsPart(LogLevel::Error, "the script refused to load"));
    host->OnUpdate();
    // InitMonoScripts did not run, and no entry method was found for forwarding.
    EXPECT_EQ(TakeCalls(*host), "");
}

TEST_F(TesselHookTest, AnExceptionInOnUpdateReachesTheCallerAndTheNextFrameCallsAgain) {
    auto host = StartHost("HostTests");
    TakeCalls(*host);
    // Arms a failure inside the script. It hits the next update only, as the second OnUpdate below
    // shows.
    host->GetAppDomain()->InvokeStatic("HostTests.Main", "FailUpdates");
    try {
        host->OnUpdate();
        // Reached only if OnUpdate returns normally; without it a swallowed exception would go
        // unnoticed.
        ADD_FAILURE() << "the script's exception did not reach the caller";
    } catch (const script::ManagedException& _error) {
        EXPECT_EQ(_error.Message(), "update failed");
    }
    host->OnUpdate();
    // One note for two calls: the failing update threw before noting anything, and the host was
    // not disabled by it.
    EXPECT_EQ(TakeCalls(*host), "OnUpdate;");
}

TEST_F(TesselHookTest, PerFrameCallsWhileTheModuleIsLoadingAreDropped) {
    TesselHook host(false);
    host.InitializeHook("HostTests", "Main");
    ASSERT_FALSE(host.IsInitialized());
    // The load runs off the main thread and may finish within these frames on a fast run.
    for (int frame = 0; frame < 3 && !host.IsInitialized(); ++frame) {
        host.OnUpdate();
        host.OnCollisionEnter(nullptr);
        engine.Step();
    }
    ASSERT_TRUE(StepUntil([&] { return host.IsInitialized(); }));
    // No OnUpdate or CollisionEnter follows, so the early calls were dropped and not queued until
    // the load was done.
    EXPECT_EQ(TakeCalls(host), "OnLoad#1;InitMonoScripts;");
}

TEST_F(TesselHookTest, ADisposedHostIgnoresEveryForwardingCall) {
    auto host = StartHost("HostTests");
    // Keeps the domain reachable after Dispose, when the host no longer hands it out, so the
    // script can still be asked for its notes.
    std::shared_ptr<script::ScriptDomain> domain = host->GetAppDomain();
    TakeCalls(*host);
    host->Dispose();
    EXPECT_FALSE(host->IsInitialized());
    EXPECT_EQ(host->GetAppDomain(), nullptr);
    EXPECT_EQ(host->GetDomainName(), "");
    EXPECT_EQ(host->GetRuntimeEntryPoint(), "");

    engine::SceneObject* other = engine::SceneObject::Create("Ball");
    EXPECT_NO_THROW({
        host->OnUpdate();
        host->OnEvent(nullptr, "late");
        host->OnFocusSlamStateChange(true, true, {}, {});
        host->OnCollisionEnter(other);
        host->OnTriggerEnter(other, other);
        host->ReleaseMemory();
        host->Dispose();
    });
    // Asks the script directly, since the host's own domain pointer is null by now.
    EXPECT_EQ(script::ToStdString(domain->InvokeStatic("HostTests.Main", "TakeCalls")), "");
    EXPECT_FALSE(log.ContainsPart(LogLevel::Error, ""));
}

TEST_F(TesselHookTest, ASecondHostSeesNoneOfTheFirstsStaticState) {
    // Compared as a difference, because other domains may be loaded when this test starts.
    const int before = script::ScriptRuntime::Get().LoadedDomainCount();
    auto first = StartHost("HostTests");
    EXPECT_EQ(TakeCalls(*first), "OnLoad#1;InitMonoScripts;");
    first->GetAppDomain()->InvokeStatic("HostTests.Main", "OnLoad");  // the first's counter at 2
    EXPECT_EQ(script::ScriptRuntime::Get().LoadedDomainCount(), before + 1);
    first->Dispose();
    EXPECT_EQ(script::ScriptRuntime::Get().LoadedDomainCount(), before) << "the disposed host's domain is still loaded";

    auto second = StartHost("HostTests");
    // The first host's counter stood at 2, so static state shared between the two would give
    // "OnLoad#3" here.
    EXPECT_EQ(TakeCalls(*second), "OnLoad#1;InitMonoScripts;");
}

TEST_F(TesselHookTest, AModuleTheCatalogDoesNotHoldIsLoggedAndLeavesTheHostUninitialized) {
    auto host = StartHost("Nowhere");
    EXPECT_FALSE(host->IsInitialized());
    EXPECT_TRUE(log.ContainsPart(LogLevel::Error, "Nowhere.dll"));
    EXPECT_NO_THROW(host->OnUpdate());
}

TEST_F(TesselHookTest, ALoadOvertakenByDisposeOrDestructionNeverStartsTheScript) {
    TesselHook disposed(false);
    disposed.InitializeHook("HostTests", "Main");
    disposed.Dispose();
    // On the heap so that it can be destroyed while its load is pending; the load must then not
    // touch the dead host.
    auto destroyed = std::make_unique<TesselHook>(false);
    destroyed->InitializeHook("HostTests", "Main");
    destroyed.reset();

    // A later load of the same module; the overtaken ones were queued first.
    auto after = StartHost("HostTests");
    // Further frames, in case an overtaken load completes later than the one that was waited for.
    for (int frame = 0; frame < 10; ++frame) engine.Step();
    EXPECT_FALSE(disposed.IsInitialized());
    EXPECT_EQ(disposed.GetAppDomain(), nullptr);
    EXPECT_EQ(TakeCalls(*after), "OnLoad#1;InitMonoScripts;");
    EXPECT_FALSE(log.ContainsPart(LogLevel::Error, ""));
}

TEST_F(TesselHookTest, ADebugHostLoadsTheModuleWithItsSymbols) {
    // The second argument asks for a debug host.
    auto host = StartHost("HostTests", true);
    ASSERT_TRUE(host->IsInitialized());
    EXPECT_EQ(TakeCalls(*host), "OnLoad#1;InitMonoScripts;");
    host->GetAppDomain()->InvokeStatic("HostTests.Main", "FailUpdates");
    try {
        host->OnUpdate();
        ADD_FAILURE() << "the script's exception did not reach the caller";
    } catch (const script::ManagedException& _error) {
        // A stack trace names source files only when the symbols were loaded, so finding
        // "HostTests.cs" proves that they were.
        EXPECT_NE(_error.StackTrace().find("HostTests.cs"), std::string::npos) << _error.StackTrace();
    }
}

class UntrustedCatalogTest : public ScriptHostTest {
protected:
    // Set in the constructor because googletest runs SetUp after it, so the flag is in place
    // before anything is started.
    UntrustedCatalogTest() { trustedCatalog = false; }
};

TEST_F(UntrustedCatalogTest, AModuleFromAnUntrustedCatalogIsRefusedWithAnError) {
    auto host = StartHost("HostTests");
    EXPECT_FALSE(host->IsInitialized());
    EXPECT_TRUE(log.ContainsPart(LogLevel::Error, "\"HostTests.dll\" does not come from a verified package of a trusted catalog"));
    host->OnUpdate();
    // Nothing of the module ran: its domain holds no script assembly.
    EXPECT_FALSE(host->GetAppDomain()->HasType("HostTests.Main"));
}

} // namespace
