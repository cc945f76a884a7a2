/*
 * Checks the life of a script domain: loading an assembly, finding and invoking methods, turning
 * managed exceptions into native ones, and unloading. The test script keeps counters in static
 * fields, and the tests read them back to tell which domain a call really ran in. Methods and
 * thunks are obtained from a domain and depend on it, so they must refuse to run once it is
 * disposed. The thunk tests also hold the per-frame call to allocating no managed memory.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ScriptTestModule.h"
#include "platform/engine/Errors.h"
#include "platform/script/ManagedException.h"
#include "platform/script/ScriptDomain.h"
#include "platform/script/ScriptRuntime.h"
#include "platform/script/UpdateThunk.h"
#include "platform/script/ValueTypes.h"

namespace {

using namespace tessel_test;

// The order of the members matters: module is initialised by calling into domain, so domain has to
// be declared first.
class ScriptDomainTest : public ::testing::Test {
protected:
    script::ScriptDomain domain{"tests"};
    script::ManagedAssembly& module = domain.LoadAssembly(ScriptTestsImage(), "ScriptTests.dll");
};

// The count is shared by the whole process, so the tests compare it with a value taken at their
// start instead of with a fixed number.
int LoadedDomains() { return script::ScriptRuntime::Get().LoadedDomainCount(); }

// Reads the script's frame counter through a normal static call, so a correct answer also proves
// that the domain can still run code.
int Frames(script::ScriptDomain& _domain) {
    return script::Unbox<int32_t>(_domain.InvokeStatic(kEntry, "Frames"));
}

TEST_F(ScriptDomainTest, ListsLoadedTypesByFullName) {
    EXPECT_EQ(module.Name(), "ScriptTests");
    const auto names = domain.LoadedTypeNames();
    for (const char* expected : {"ScriptTests.Entry", "ScriptTests.Spinner", "Engine.Vector3", "Engine.SceneObject",
                                 "TesselModule.Runtime.Cores.API.Tessel"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    EXPECT_TRUE(domain.HasType(kEntry));
    EXPECT_FALSE(domain.HasType("ScriptTests.Missing"));
}

TEST_F(ScriptDomainTest, InvokesStaticMethodsWithArgumentsAndResults) {
    int32_t a = 40, b = 2;
    // Both integers are passed by address and the sum returns boxed: 40 + 2 = 42.
    EXPECT_EQ(script::Unbox<int32_t>(domain.InvokeStatic(kEntry, "Add", {&a, &b})), 42);

    // The non-ASCII letters check that text survives the conversion in both directions.
    auto* greeting = domain.InvokeStatic(kEntry, "Greet", {domain.NewString("Grüße")});
    EXPECT_EQ(script::ToStdString(greeting), "Hello, Grüße");

    script::Vector3 v{1, -2, 3};
    float s = 2;
    const auto scaled = script::Unbox<script::Vector3>(domain.InvokeStatic(kEntry, "Scale", {&v, &s}));
    EXPECT_FLOAT_EQ(scaled.X, 2);
    EXPECT_FLOAT_EQ(scaled.Y, -4);
    EXPECT_FLOAT_EQ(scaled.Z, 6);

    // Scale returns a boxed Vector3, so asking for a Quaternion must throw instead of reading
    // bytes past the smaller struct.
    EXPECT_THROW(script::Unbox<script::Quaternion>(domain.InvokeStatic(kEntry, "Scale", {&v, &s})),
                 engine::PreconditionError);
}

TEST_F(ScriptDomainTest, FindsMethodsByNameAndParameterCountOnceAndKeepsThem) {
    const auto* update = domain.FindMethod(kEntry, "OnUpdate", 1);
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->ParameterCount(), 1);
    // Pointer equality is intended: a repeated lookup must return the same method object, and
    // callers may hold on to that pointer while the domain lives.
    EXPECT_EQ(domain.FindMethod(kEntry, "OnUpdate", 1), update) << "cached";
    EXPECT_NE(domain.FindMethod(kEntry, "OnUpdate", 0), update) << "the overload without a parameter is another method";
    // A missing method on a known type is an ordinary null result, so callers can probe for
    // optional methods. A missing type throws, and so does invoking a missing method by name.
    EXPECT_EQ(domain.FindMethod(kEntry, "OnUpdate", 2), nullptr);
    EXPECT_EQ(domain.FindMethod(kEntry, "NoSuchMethod", 0), nullptr);
    EXPECT_THROW(domain.FindMethod("ScriptTests.Missing", "OnLoad", 0), script::ScriptError);
    EXPECT_THROW(domain.InvokeStatic(kEntry, "NoSuchMethod"), script::ScriptError);
    int32_t one = 1;
    // The method takes one parameter; the second argument must be caught before managed code is
    // entered.
    EXPECT_THROW(update->Invoke({&one, &one}), engine::PreconditionError) << "argument count checked";
}

TEST_F(ScriptDomainTest, ManagedExceptionArrivesWithTypeAndMessage) {
    try {
        domain.InvokeStatic(kEntry, "Fail", {domain.NewString("boom")});
        FAIL() << "no exception";
    } catch (const script::ManagedException& _error) {
        EXPECT_EQ(_error.TypeName(), "System.InvalidOperationException");
        EXPECT_EQ(_error.Message(), "boom");
        // The text of what() is the type name, a colon and a space, then the message.
        EXPECT_STREQ(_error.what(), "System.InvalidOperationException: boom");
        EXPECT_NE(_error.StackTrace().find("ScriptTests.Entry.Fail"), std::string::npos) << _error.StackTrace();
    }
}

// Mono raises it from its own SIGSEGV handler, which nothing else in the process (a crash
// reporter, a sanitizer) may take over.
TEST_F(ScriptDomainTest, AManagedNullDereferenceArrivesAsANullReferenceException) {
    try {
        domain.InvokeStatic(kEntry, "ValueOf", {nullptr});
        FAIL() << "no exception";
    } catch (const script::ManagedException& _error) {
        EXPECT_EQ(_error.TypeName(), "System.NullReferenceException");
    }
    // No update has run in this domain, so zero is the expected count; getting it at all shows
    // that the exception left the runtime usable.
    EXPECT_EQ(Frames(domain), 0) << "the domain still runs";
}

TEST(ScriptDomainLoading, BadImagesAreScriptErrors) {
    script::ScriptDomain domain("bad");
    const std::vector<std::byte> empty;
    const std::vector<std::byte> garbage(4096, std::byte{0x5a});
    // Declared with plain auto, this is a copy, so cutting it to a third leaves the cached image
    // intact for the other tests.
    auto truncated = ScriptTestsImage();
    truncated.resize(truncated.size() / 3);
    // The cast gives the three pointers one common type; without it the non-const truncated would
    // break the deduction of the initializer list.
    for (const std::vector<std::byte>* image : {&empty, &garbage, static_cast<const std::vector<std::byte>*>(&truncated)}) {
        try {
            domain.LoadAssembly(*image, "Broken.dll");
            ADD_FAILURE() << "loaded " << image->size() << " bytes";
        } catch (const script::ManagedException&) {
            ADD_FAILURE() << "a runtime failure, not a managed exception";
        } catch (const script::ScriptError& _error) {
            // The name passed to LoadAssembly must appear in the error, since the bytes themselves
            // do not tell the reader which module failed.
            EXPECT_NE(std::string(_error.what()).find("Broken.dll"), std::string::npos) << _error.what();
        }
    }
}

TEST(ScriptDomainLoading, SymbolsGiveFileAndLineInManagedStackTraces) {
    script::ScriptDomain domain("debug");
    // The third argument supplies the debug symbols that let a stack frame carry a source file and
    // line.
    domain.LoadAssembly(ScriptTestsImage(), "ScriptTests.dll", ScriptTestsSymbols());
    try {
        domain.InvokeStatic(kEntry, "Fail", {domain.NewString("boom")});
        FAIL() << "no exception";
    } catch (const script::ManagedException& _error) {
        EXPECT_NE(_error.StackTrace().find("ScriptTests.cs:"), std::string::npos) << _error.StackTrace();
    }
}

TEST(ScriptDomainLifetime, StaticStateOfOneDomainNeverReachesTheNext) {
    const int before = LoadedDomains();
    {
        // The inner scope ends this domain's life before the second one is created, so the count
        // must fall back to its starting value.
        script::ScriptDomain first("first");
        first.LoadAssembly(ScriptTestsImage(), "ScriptTests.dll");
        EXPECT_EQ(LoadedDomains(), before + 1);
        EXPECT_EQ(script::Unbox<int32_t>(first.InvokeStatic(kEntry, "Next")), 1);
        EXPECT_EQ(script::Unbox<int32_t>(first.InvokeStatic(kEntry, "Next")), 2);
    }
    EXPECT_EQ(LoadedDomains(), before) << "the destroyed domain is still loaded";
    script::ScriptDomain second("second");
    second.LoadAssembly(ScriptTestsImage(), "ScriptTests.dll");
    // Next had already reached 2 in the first domain. Starting again at 1 shows that the statics
    // belong to the domain and not to the assembly image.
    EXPECT_EQ(script::Unbox<int32_t>(second.InvokeStatic(kEntry, "Next")), 1);
}

TEST(ScriptDomainLifetime, LiveDomainsKeepSeparateStaticsWhileCallsInterleave) {
    const int before = LoadedDomains();
    script::ScriptDomain a("a");
    a.LoadAssembly(ScriptTestsImage(), "ScriptTests.dll");
    script::ScriptDomain b("b");
    b.LoadAssembly(ScriptTestsImage(), "ScriptTests.dll");
    // Each method pointer comes from its own domain, although both name the same script method.
    const auto* nextA = a.FindMethod(kEntry, "Next", 0);
    const auto* nextB = b.FindMethod(kEntry, "Next", 0);
    script::UpdateThunk updateA(*a.FindMethod(kEntry, "OnUpdate", 1));
    EXPECT_EQ(script::Unbox<int32_t>(nextA->Invoke()), 1);
    EXPECT_EQ(script::Unbox<int32_t>(nextA->Invoke()), 2);
    EXPECT_EQ(script::Unbox<int32_t>(nextB->Invoke()), 1);
    // The update is placed between calls to b on purpose: b must still read 0 frames afterwards,
    // and a must continue at 3, so every call has to enter the domain its method came from.
    updateA(1.0f);
    EXPECT_EQ(Frames(b), 0);
    EXPECT_EQ(script::Unbox<int32_t>(nextA->Invoke()), 3);
    EXPECT_EQ(Frames(a), 1);
    a.Dispose();
    EXPECT_EQ(LoadedDomains(), before + 1) << "a is unloaded, b is not";
    // b counted to 1 before a was unloaded and goes on to 2, so its static state was not reset.
    EXPECT_EQ(script::Unbox<int32_t>(nextB->Invoke()), 2) << "b survives a's unload";
}

TEST(ScriptDomainLifetime, MethodsAndThunksOfADisposedDomainRefuseToRun) {
    script::ScriptDomain domain("disposed");
    domain.LoadAssembly(ScriptTestsImage(), "ScriptTests.dll");
    // Everything needed later is looked up before Dispose, because FindMethod itself throws on a
    // disposed domain.
    const auto* next = domain.FindMethod(kEntry, "Next", 0);
    ASSERT_NE(next, nullptr);
    script::UpdateThunk thunk(*domain.FindMethod(kEntry, "OnUpdate", 1));
    // Copies outlive the domain's own objects; they must not call into unloaded code.
    const script::ManagedMethod copy = *next;
    domain.Dispose();
    EXPECT_TRUE(domain.IsDisposed());
    EXPECT_THROW(copy.Invoke(), engine::PreconditionError);
    EXPECT_THROW(thunk(0.1f), engine::PreconditionError);
    EXPECT_THROW(domain.FindMethod(kEntry, "Next", 0), engine::PreconditionError);
    domain.Dispose();  // idempotent
}

TEST_F(ScriptDomainTest, UpdateThunkPushesTheFloatWithoutManagedAllocation) {
    script::UpdateThunk update(*domain.FindMethod(kEntry, "OnUpdate", 1));
    update(0.5f);  // first call compiles and initialises the class
    auto& runtime = script::ScriptRuntime::Get();
    const auto* allocated = domain.FindMethod(kEntry, "AllocatedBytes", 0);
    // A measurement boxes its own result and so allocates a little. Two in a row give that cost,
    // which is then subtracted from the real reading.
    auto measure = [&] { return script::Unbox<int64_t>(allocated->Invoke()); };

    const int64_t a0 = measure();
    const int64_t a1 = measure();
    const int64_t probeCost = a1 - a0;  // one boxed result per measurement
    const int collections = runtime.CollectionCount();
    for (int i = 0; i < 10000; ++i) update(0.25f);
    const int64_t a2 = measure();
    // The span from a1 to a2 holds 10000 updates and one measurement, so any excess over probeCost
    // was allocated by the updates.
    EXPECT_EQ(a2 - a1, probeCost) << "the per-frame call allocated managed memory";
    EXPECT_EQ(runtime.CollectionCount(), collections);
    // One warm-up call plus 10000 in the loop give 10001 frames, and the time adds up to 0.5 +
    // 10000 * 0.25 = 2500.5.
    EXPECT_EQ(Frames(domain), 10001);
    EXPECT_FLOAT_EQ(script::Unbox<float>(domain.InvokeStatic(kEntry, "Total")), 0.5f + 2500.0f);

    // The measurement sees allocation where there is some.
    script::UpdateThunk allocating(*domain.FindMethod(kEntry, "OnUpdateAllocating", 1));
    // A warm-up call again, so that first-call costs fall before b0 and are not mistaken for
    // per-frame allocation.
    allocating(0);
    const int64_t b0 = measure();
    for (int i = 0; i < 100; ++i) allocating(0);
    // The 100 calls must allocate more than 6400 bytes together, over 64 a call on average, which
    // is far above the noise of one boxed result.
    EXPECT_GT(measure() - b0, 100 * 64);
}

TEST_F(ScriptDomainTest, UpdateThunkPassesManagedExceptionsOnAndKeepsWorking) {
    script::UpdateThunk update(*domain.FindMethod(kEntry, "OnUpdateThrows", 1));
    // The second round shows that a thunk which has thrown can be called again and reports the
    // same error.
    for (int frame = 0; frame < 2; ++frame) {
        try {
            update(0.1f);
            FAIL() << "no exception";
        } catch (const script::ManagedException& _error) {
            EXPECT_EQ(_error.TypeName(), "System.ArgumentException");
            EXPECT_EQ(_error.Message(), "bad frame");
        }
    }
    // The script counts the frame even when it throws, so two failed calls still leave a count of
    // 2.
    EXPECT_EQ(Frames(domain), 2);
}

// The thunk passes a float without boxing or conversion, so the signature has to be checked when
// it is built. Greet has the right parameter count but takes a string, and the OnUpdate overload
// without a parameter has nowhere to put the time. A default-constructed thunk is allowed and
// tests false.
TEST_F(ScriptDomainTest, UpdateThunkWantsAStaticVoidMethodOfOneFloat) {
    EXPECT_THROW(script::UpdateThunk(*domain.FindMethod(kEntry, "OnUpdateWrongShape", 1)), engine::PreconditionError);
    EXPECT_THROW(script::UpdateThunk(*domain.FindMethod(kEntry, "OnUpdate", 0)), engine::PreconditionError);
    EXPECT_THROW(script::UpdateThunk(*domain.FindMethod(kEntry, "Greet", 1)), engine::PreconditionError);
    EXPECT_FALSE(script::UpdateThunk());
}

} // namespace
