/*
 * Exercises the binding layer between native engine objects and managed scripts, calling a script
 * assembly through a domain and checking both sides. Native objects cross as managed handles,
 * value types cross by address, and results come back boxed. Scripts reach the engine again
 * through registered internal calls, so one InvokeStatic can run native to managed to native. The
 * tests then follow that path into its failures: a native error raised inside an internal call, a
 * destroyed engine object and a wrong argument each have to surface as a defined exception.
 */
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "ScriptTestModule.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/SceneObject.h"
#include "platform/script/GcHandle.h"
#include "platform/script/InternalCalls.h"
#include "platform/script/ManagedDelegate.h"
#include "platform/script/ManagedException.h"
#include "platform/script/ObjectHandles.h"
#include "platform/script/ScriptDomain.h"
#include "platform/script/UpdateThunk.h"
#include "platform/script/ValueTypes.h"
#include "support/EngineFixture.h"

namespace {

using namespace tessel_test;

// Changes each component in a different way, so a swapped, shifted or dropped field shows up in
// the result. For (1.25, -2, 3) it writes (-1.25, -20, 3.5).
void TestMirror(const script::Vector3* _value, script::Vector3* _mirrored) {
    *_mirrored = {-_value->X, _value->Y * 10, _value->Z + 0.5f};
}
// Registers the native function at namespace scope, before any test body runs. The same name is
// registered a second time below to prove that duplicates are refused.
TESSEL_INTERNAL_CALL("ScriptTests.Entry::Test_Mirror", &TestMirror);

class ScriptBindingsTest : public EngineTest {
protected:
    // The domain member is built by its default initializer before this body runs, so the assembly
    // loads into a finished domain. GoogleTest creates a new fixture per test, so each test starts
    // with its own domain.
    ScriptBindingsTest() { domain.LoadAssembly(ScriptTestsImage(), "ScriptTests.dll"); }
    script::ScriptDomain domain{"bindings"};
};

TEST_F(ScriptBindingsTest, Vector3CrossesAnInternalCallBitForBit) {
    script::Vector3 v{1.25f, -2, 3};
    // Value type arguments are passed as addresses, while the result is a managed object that
    // Unbox turns back into a native struct.
    const auto r = script::Unbox<script::Vector3>(domain.InvokeStatic(kEntry, "Mirror", {&v}));
    EXPECT_FLOAT_EQ(r.X, -1.25f);
    EXPECT_FLOAT_EQ(r.Y, -20);
    EXPECT_FLOAT_EQ(r.Z, 3.5f);
    // The name is already taken by the registration at the top, and adding it again throws even
    // though the function pointer is the same.
    EXPECT_THROW(script::InternalCalls::Add("ScriptTests.Entry::Test_Mirror", reinterpret_cast<const void*>(&TestMirror)),
                 engine::PreconditionError);
}

TEST_F(ScriptBindingsTest, ScriptsMoveAndTurnEngineTransformsThroughHandles) {
    auto* box = engine::SceneObject::Create("Box");
    box->GetTransform()->SetPosition({1, 2, 3});
    auto* handle = domain.NewObjectHandle("Engine.SceneObject", box);
    // Box starts at y = 2, so moving by 0.5 must give 2.5 both in the returned vector and in the
    // native transform. The x check shows that the other axes were left alone.
    float dy = 0.5f;
    const auto moved = script::Unbox<script::Vector3>(domain.InvokeStatic(kEntry, "MoveUp", {handle, &dy}));
    EXPECT_FLOAT_EQ(moved.Y, 2.5f);
    EXPECT_FLOAT_EQ(box->GetTransform()->GetPosition().y, 2.5f);
    EXPECT_FLOAT_EQ(box->GetTransform()->GetPosition().x, 1);

    float degrees = 90;
    const auto q = script::Unbox<script::Quaternion>(domain.InvokeStatic(kEntry, "TurnAndRead", {handle, &degrees}));
    const glm::quat expected = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
    // A quaternion and its negation describe the same rotation, so the absolute dot product is
    // compared with 1 instead of comparing components.
    EXPECT_NEAR(std::abs(glm::dot(script::ToGlm(q), expected)), 1.0f, 1e-5f);
    EXPECT_NEAR(std::abs(glm::dot(box->GetTransform()->GetRotation(), expected)), 1.0f, 1e-5f);

    auto* found = domain.InvokeStatic(kEntry, "FindByName", {domain.NewString("Box")});
    // The lookup is matched by instance id, since managed object identity with the earlier handle
    // is not what is being promised here. An unknown name comes back as null, not as an exception.
    EXPECT_EQ(domain.InstanceIdOf(found), box->GetInstanceID());
    EXPECT_EQ(domain.InvokeStatic(kEntry, "FindByName", {domain.NewString("Nobody")}), nullptr);
}

TEST_F(ScriptBindingsTest, PerFrameThunkReachesEngineObjectsThroughInternalCalls) {
    auto* box = engine::SceneObject::Create("Box");
    // The target is stored on the script side first; the thunk takes nothing but the frame time,
    // so the script has to remember which object to move.
    domain.InvokeStatic(kEntry, "SetMoving", {domain.NewObjectHandle("Engine.SceneObject", box)});
    script::UpdateThunk update(*domain.FindMethod(kEntry, "OnUpdateMoving", 1));
    // Four frames of 0.25 add up to an x position of 1.0.
    for (int frame = 0; frame < 4; ++frame) update(0.25f);
    EXPECT_FLOAT_EQ(box->GetTransform()->GetPosition().x, 1.0f);
    engine::DestroyImmediate(box);
    EXPECT_THROW(update(0.25f), script::ManagedException) << "a destroyed target fails in the script, not natively";
}

TEST_F(ScriptBindingsTest, ANativeFailureInsideAnInternalCallBecomesAManagedException) {
    auto* parent = engine::SceneObject::Create("Parent");
    auto* child = engine::SceneObject::Create("Child");
    auto* parentHandle = domain.NewObjectHandle("Engine.SceneObject", parent);
    auto* childHandle = domain.NewObjectHandle("Engine.SceneObject", child);
    // This order is legal and sets up the hierarchy that the next call tries to invert: child is
    // now below parent, so putting parent below child would close a cycle.
    domain.InvokeStatic(kEntry, "Reparent", {childHandle, parentHandle});
    EXPECT_EQ(child->GetTransform()->GetParent(), parent->GetTransform());
    try {
        domain.InvokeStatic(kEntry, "Reparent", {parentHandle, childHandle});
        FAIL() << "a cycle was accepted";
    } catch (const script::ManagedException& _error) {
        // The native refusal has passed through managed code on its way here, which is why it
        // arrives as a managed type and not as the engine's own exception.
        EXPECT_EQ(_error.TypeName(), "System.InvalidOperationException");
    }
    // The refused call must leave the hierarchy as it was, with parent still at the root.
    EXPECT_EQ(parent->GetTransform()->GetParent(), nullptr);
}

TEST_F(ScriptBindingsTest, AHandleReadsNullOnceItsEngineObjectIsDestroyed) {
    auto* box = engine::SceneObject::Create("Box");
    // The id is taken while the object is alive, because box must not be dereferenced after
    // DestroyImmediate.
    const int32_t id = box->GetInstanceID();
    auto* handle = domain.NewObjectHandle("Engine.SceneObject", box);
    EXPECT_FALSE(script::Unbox<bool>(domain.InvokeStatic(kEntry, "IsNull", {handle})));
    EXPECT_EQ(script::ToStdString(domain.InvokeStatic(kEntry, "NameOf", {handle})), "Box");
    EXPECT_EQ(script::ObjectHandles::Resolve(id), box);

    engine::DestroyImmediate(box);
    EXPECT_EQ(script::ObjectHandles::Resolve(id), nullptr);
    // The managed handle is the same one as before the destruction. It still exists as an object,
    // but compares as null to the script, and reading its name throws.
    EXPECT_TRUE(script::Unbox<bool>(domain.InvokeStatic(kEntry, "IsNull", {handle})));
    try {
        domain.InvokeStatic(kEntry, "NameOf", {handle});
        FAIL() << "a destroyed object's name was read";
    } catch (const script::ManagedException& _error) {
        EXPECT_EQ(_error.TypeName(), "System.NullReferenceException");
    }
    EXPECT_EQ(domain.NewObjectHandle("Engine.SceneObject", nullptr), nullptr);
    // A null engine object gives a null handle, whereas a managed type that cannot stand for an
    // engine object is a caller error.
    EXPECT_THROW(domain.NewObjectHandle("Engine.Vector3", engine::SceneObject::Create("X")), engine::PreconditionError);
}

TEST_F(ScriptBindingsTest, NativeCodeInvokesDelegatesThatScriptsHandOver) {
    script::ManagedDelegate receiver(domain.InvokeStatic(kEntry, "Receiver", {domain.NewString("got ")}));
    ASSERT_TRUE(receiver);
    // The count covers the delegate's own two parameters, text and object; the "got " prefix was
    // bound when the script created it.
    EXPECT_EQ(receiver.ParameterCount(), 2);
    auto* box = engine::SceneObject::Create("Box");
    receiver.Invoke({domain.NewString("photo.png"), domain.NewObjectHandle("Engine.SceneObject", box)});
    EXPECT_EQ(script::ToStdString(domain.InvokeStatic(kEntry, "Received")), "got photo.png/Box");
    receiver.Invoke({domain.NewString("x"), nullptr});
    EXPECT_EQ(script::ToStdString(domain.InvokeStatic(kEntry, "Received")), "got x/null");
    // One argument for two parameters is refused before the delegate runs.
    EXPECT_THROW(receiver.Invoke({nullptr}), engine::PreconditionError);

    script::ManagedDelegate thrower(domain.InvokeStatic(kEntry, "Thrower"));
    // The integer goes in by address like other value types, and its value returns in the message
    // as "code 7".
    int32_t code = 7;
    try {
        thrower.Invoke({&code});
        FAIL() << "no exception";
    } catch (const script::ManagedException& _error) {
        EXPECT_EQ(_error.TypeName(), "System.FormatException");
        EXPECT_EQ(_error.Message(), "code 7");
    }
    // A managed object of the wrong kind throws, but null is accepted and gives an empty delegate
    // that tests false.
    EXPECT_THROW(script::ManagedDelegate(domain.NewString("not a delegate")), engine::PreconditionError);
    EXPECT_FALSE(script::ManagedDelegate(nullptr));
}

// Adds nothing to Behaviour; it gives the script component a concrete engine-side object to be
// attached to.
class Adaptor : public engine::Behaviour {};

TEST_F(ScriptBindingsTest, ScriptComponentInstanceCarriesItsEngineSideObject) {
    auto* owner = engine::SceneObject::Create("Owner");
    auto* adaptor = owner->AddComponent<Adaptor>();
    // The instance is used across several managed calls, so it is held through a GcHandle and
    // fetched with Get() for each one rather than kept as a raw pointer.
    script::GcHandle instance(domain.NewObjectHandle("ScriptTests.Spinner", adaptor));
    const auto* awake = domain.FindMethod("ScriptTests.Spinner", "Awake", 0);
    ASSERT_NE(awake, nullptr);
    awake->InvokeOn(instance.Get());
    const auto* count = domain.FindMethod("ScriptTests.Spinner", "AwakeCount", 0);
    EXPECT_EQ(script::Unbox<int32_t>(count->InvokeOn(instance.Get())), 1) << "the constructor did not run";
    EXPECT_EQ(script::ToStdString(domain.FindMethod("ScriptTests.Spinner", "OwnerName", 0)->InvokeOn(instance.Get())),
              "Owner");
    // The managed component maps to the adaptor, not to the SceneObject that owns it, even though
    // OwnerName reaches the owner through it.
    EXPECT_EQ(domain.InstanceIdOf(instance.Get()), adaptor->GetInstanceID());
    EXPECT_THROW(awake->Invoke(), engine::PreconditionError) << "instance methods need a target";
}

} // namespace
