/*
 * Checks the conversion between script delegates and engine delegates in both directions. A
 * factory method in the script returns a managed lambda, DelegateShapes wraps it as a typed engine
 * delegate, and calling that delegate makes the script record a line which TakeCalls reads and
 * empties. The conversion needs the host's script domain, which the fixture shares with the host
 * for the length of a test. The other tests cover refused conversions, script exceptions, calls
 * after the domain is disposed, and an engine callback called from script code.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ScriptHostFixture.h"
#include "platform/engine/Errors.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/Texture.h"
#include "platform/ui/Button.h"
#include "platform/ui/PointerEvents.h"
#include "scripting/DelegateShapes.h"

namespace {

using TesselModule::Runtime::Cores::Common::DelegateShapes;

// Script lambdas of AdaptorTests.cs called as engine callbacks, and an engine callback
// called by script code.
class DelegateShapeTest : public tessel_test::AdaptorHostTest {
protected:
    void SetUp() override {
        AdaptorHostTest::SetUp();
        // Without a host from the base fixture the domain stays null, and Lambda must not be
        // called.
        if (host) domain = host->GetAppDomain();
    }
    void TearDown() override {
        // Drops this fixture's share of the domain first, so that it does not keep the domain
        // alive through the base teardown.
        domain.reset();
        AdaptorHostTest::TearDown();
    }
    script::ManagedObject* Lambda(const char* _factory) { return domain->InvokeStatic("AdaptorTests.Main", _factory); }
    template <class... Args>
    engine::Delegate<void(Args...)> Convert(const char* _factory) {
        // Args are spelled out by the caller and must match the script lambda's parameters;
        // nothing is deduced from the managed object, and a misfit throws here, before any call.
        return DelegateShapes::ToDelegate<Args...>(domain, Lambda(_factory));
    }

    std::shared_ptr<script::ScriptDomain> domain;
};

// Covers object, null object, text, byte span, texture, transform, integer and empty argument
// lists. For the span {7, 42, 9} the script answers "bytes:3,42;", the length and the element at
// index 1.
TEST_F(DelegateShapeTest, EachRegisteredShapeCarriesItsArgumentsToTheScript) {
    engine::SceneObject* cube = engine::SceneObject::Create("Cube");
    std::unique_ptr<render::Texture> texture = render::Texture::Create(2, 2);
    texture->SetName("Snapshot");
    const uint8_t bytes[] = {7, 42, 9};
    ui::PointerEventData event;
    event.Position = {12.f, 34.f};

    struct Case {
        // Hides the differing delegate signatures behind one callable type, so a single table can
        // hold them; conversion and call both happen when it runs.
        std::function<void()> Call;
        const char* Expected;
    };
    const Case cases[] = {
        {[&] { Convert<ui::PointerEventData&>("OnEventData")(event); }, "data:12;"},
        {[&] { Convert<engine::SceneObject*>("OnObject")(cube); }, "object:Cube;"},
        {[&] { Convert<engine::SceneObject*>("OnObject")(nullptr); }, "object:null;"},
        {[&] { Convert<const std::string&>("OnText")("hello"); }, "text:hello;"},
        {[&] { Convert<std::span<const uint8_t>>("OnBytes")(bytes); }, "bytes:3,42;"},
        {[&] { Convert<const std::string&, render::Texture*>("OnPicture")("/album/a.png", texture.get()); },
         "picture:/album/a.png,Snapshot;"},
        {[&] { Convert<render::Texture*>("OnTexture")(texture.get()); }, "texture:Snapshot;"},
        {[&] { Convert<const std::string&, engine::SceneObject*>("OnNamedObject")("drop", cube); }, "named:drop,Cube;"},
        {[&] { Convert<const std::string&, engine::Transform*>("OnPlaced")("at", cube->GetTransform()); }, "placed:at,Cube;"},
        {[&] { Convert<int32_t, engine::SceneObject*>("OnIndexed")(3, cube); }, "indexed:3,Cube;"},
        {[&] { Convert<>("OnPlain")(); }, "plain;"},
    };
    for (const Case& c : cases) {
        c.Call();
        // Reading also empties the record, so each case is compared with its own line only.
        EXPECT_EQ(TakeCalls(*host), c.Expected);
    }
    for (const auto& entry : log.Entries()) EXPECT_NE(entry.Level, engine::LogLevel::Error) << entry.Text;
}

TEST_F(DelegateShapeTest, AnArgumentLessLambdaServesAsAButtonListener) {
    auto* button = engine::SceneObject::Create("Play", nullptr, engine::TransformKind::Rect)->AddComponent<ui::Button>();
    button->OnClick.AddListener(Convert<>("OnPlain"));
    button->Click();
    EXPECT_EQ(TakeCalls(*host), "plain;");
}

// A conversion is refused in two ways: a shape that does not fit or is not registered throws,
// while a null managed delegate gives an empty engine delegate without throwing.
TEST_F(DelegateShapeTest, MisfitsAndUnregisteredShapesAreRefused) {
    EXPECT_THROW(Convert<const std::string&>("OnObject"), engine::PreconditionError);  // Action<SceneObject>
    // An integer is accepted together with a SceneObject, as in OnIndexed, but not alone: the
    // whole argument list is what gets registered.
    EXPECT_THROW(Convert<int32_t>("OnNumber"), engine::PreconditionError);             // (int) is no shape
    EXPECT_FALSE(DelegateShapes::ToDelegate<const std::string&>(domain, nullptr));
}

TEST_F(DelegateShapeTest, AScriptExceptionIsLoggedAndADisposedDomainIsNotCalled) {
    auto throws = Convert<const std::string&>("Throws");
    // The script exception must not escape into the engine code that called the delegate; it ends
    // as an error entry carrying the exception's message.
    throws("now");
    EXPECT_TRUE(log.ContainsPart(engine::LogLevel::Error, "callback broke: now"));

    auto plain = Convert<>("OnPlain");
    // The delegate outlives the disposal, as a listener still registered somewhere would, so it
    // has to notice the dead domain at call time.
    domain->Dispose();
    plain();  // nothing happens, nothing fails
    // Looks only for a precondition failure, because the log already holds the error provoked
    // above.
    EXPECT_FALSE(log.ContainsPart(engine::LogLevel::Error, "Precondition"));
}

TEST_F(DelegateShapeTest, AnEngineCallbackHandedToTheScriptRunsWhenTheScriptCallsIt) {
    int calls = 0;
    // The lambda captures the counter by reference, so the managed action must not be called after
    // this test returns.
    script::ManagedObject* action = DelegateShapes::ToManaged(domain, engine::Delegate<void()>([&calls] { ++calls; }));
    ASSERT_NE(action, nullptr);
    domain->InvokeStatic("AdaptorTests.Main", "CallTwice", {action});
    EXPECT_EQ(calls, 2);
}

} // namespace
