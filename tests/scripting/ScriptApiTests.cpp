// The script API as experience scripts use it: the test module "ApiTests" (modules/ApiTests.cs)
// calls Tessel's operations through the host, and the tests look at what the app saw.
#include <gtest/gtest.h>

#include "ScriptApiFixture.h"
#include "content/AddressableJobs.h"
#include "platform/engine/RectTransform.h"
#include "platform/physics/BoxCollider.h"
#include "platform/script/ObjectHandles.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/GraphicRaycaster.h"
#include "platform/ui/Image.h"
#include "platform/ui/PointerInput.h"
#include "support/LoopbackServer.h"
#include "ui_framework/Managements/MainCanvas.h"

namespace tessel_test {
namespace {

using engine::LogLevel;

TEST_F(ScriptApiTest, ScriptKeysNeverTouchTheAppsSettings) {
    // The app's value differs from the one the script saves, so a write by the script into the
    // app's table would show in the checks below.
    ASSERT_TRUE(AppSettings().SetString("passport", "app-passport").Ok());
    ASSERT_TRUE(AppSettings().SetString("Language", "zh-cn").Ok());

    Call("UseTheStore");

    EXPECT_EQ(Calls(), "missing='';saved='script-passport';user='app-passport';removed='';cleaned='''';");
    EXPECT_EQ(AppSettings().GetString("passport"), "app-passport");
    EXPECT_EQ(AppSettings().GetString("Language"), "zh-cn");
    // The script cleans up after itself, so its own table must end empty while both app settings
    // survive.
    EXPECT_TRUE(phone->GetStore().Script().Keys().empty());
}

TEST_F(ScriptApiTest, OnlyTheExactLowerCaseLanguageCodeIsChinese) {
    const std::pair<const char*, const char*> cases[] = {
        {"zh-cn", "True,False,China"}, {"ZH-CN", "False,False,China"}, {"zh", "False,False,China"}, {"", "False,False,China"}};
    for (const auto& [language, expected] : cases) {
        // The setting is changed while the host is running, so the script's answer has to follow
        // the current value and not one read at the start.
        ASSERT_TRUE(AppSettings().SetString("Language", language).Ok());
        EXPECT_EQ(Call("LanguageAndRegion"), expected) << "Language \"" << language << "\"";
    }
}

// Adds a local web server to the fixture. The base TearDown drops the host before this class's
// members are destroyed, so the server outlives the script that calls it.
class ScriptWebRequestTest : public ScriptApiTest {
protected:
    void SetUp() override {
        // Echoes what arrived: method, the two headers, the form field.
        server.Routes().Get("/echo", [](const httplib::Request& _request, httplib::Response& _response) {
            // The method is a fixed word in each route, so the answer tells which route was taken.
            // A missing header or parameter reads as an empty string, which is why a request
            // without the form ends in "name=".
            _response.set_content("GET " + _request.get_header_value("X-First") + _request.get_header_value("X-Second") +
                                      " name=" + _request.get_param_value("name"), "text/plain");
        });
        server.Routes().Post("/echo", [](const httplib::Request& _request, httplib::Response& _response) {
            _response.set_content("POST " + _request.get_header_value("X-First") + _request.get_header_value("X-Second") +
                                      " name=" + _request.get_param_value("name"), "text/plain");
        });
        server.Start();
        // The base SetUp writes this key again from trustedCatalog, whose default gives the same
        // value.
        settings.Set("AllowLocalContent", "true");
        ScriptApiTest::SetUp();
    }
    LoopbackServer server;
};

TEST_F(ScriptWebRequestTest, OnlyUpperCasePostSendsTheForm) {
    const std::pair<const char*, const char*> cases[] = {
        {"POST", "ok:POST 12 name=fort;"}, {"post", "ok:GET 12 name=;"}, {"GET", "ok:GET 12 name=;"}};
    for (const auto& [method, expected] : cases) {
        // The script's two headers come back run together as "12". Lower-case "post" reaches the
        // GET route with an empty name, so the method's spelling decides whether the form is sent.
        Call("Request", {Text(server.Origin() + "/echo"), Text(method)});
        EXPECT_EQ(StepUntilNoted(), expected) << "method " << method;
    }
}

TEST_F(ScriptWebRequestTest, AFailedRequestLogsItsErrorAndTakesTheFailedPath) {
    Call("Request", {Text(server.Origin() + "/missing"), Text("GET")});
    EXPECT_EQ(StepUntilNoted(), "failed:HTTP/1.1 404 Not Found;");
    EXPECT_TRUE(log.ContainsPart(LogLevel::Info, "HTTP/1.1 404 Not Found"));

    // Without callbacks a failure is only logged.
    const size_t before = log.Entries().size();
    Call("RequestWithoutCallbacks", {Text(server.Origin() + "/missing")});
    ASSERT_TRUE(StepUntil([&] { return log.Entries().size() > before; }));
    for (const auto& entry : log.Entries()) EXPECT_NE(entry.Level, LogLevel::Error) << entry.Text;
}

TEST_F(ScriptApiTest, OwnFlagUnderAnInactiveParentAndEngineMadeObjectsAreSwept) {
    const std::string seen = Call("Visibility");
    EXPECT_EQ(seen.substr(0, seen.find('|')), "True,False,False");
    // The answer is three flags, a bar and the id of an object the script made. The Ref turns
    // false once that object is destroyed, which is how the sweep is seen below.
    engine::Ref<engine::SceneObject> shelf(script::ObjectHandles::ResolveAs<engine::SceneObject>(std::stoi(seen.substr(seen.find('|') + 1))));
    ASSERT_TRUE(shelf);

    TesselModule::Runtime::Cores::Commom::AddressableJobs::GetInstance().CleanGameObjects(false);
    // The sweep's destruction takes effect in the step.
    engine.Step();
    EXPECT_FALSE(shelf);
}

TEST_F(ScriptApiTest, ARayGivesTheObjectOfTheFirstColliderWithinItsDistance) {
    engine::SceneObject* wall = engine::SceneObject::Create("Wall");
    wall->GetTransform()->SetPosition({0.f, 0.f, 5.f});
    wall->AddComponent<physics::BoxCollider>();
    float longRay = 10.f, shortRay = 2.f;
    // The wall stands at z = 5, within a distance of 10 but beyond one of 2. The distance is
    // passed as the address of a float.
    EXPECT_EQ(Call("Raycast", {&longRay}), "Wall");
    EXPECT_EQ(Call("Raycast", {&shortRay}), "none");
}

// Only the scene's first raycaster is asked: an element of a later canvas does not count.
TEST_F(ScriptApiTest, ThePointerIsOverTheInterfaceOnlyOverAnElementOfTheFirstCanvas) {
    const auto panel = [](const char* _canvasName, glm::vec2 _position) {
        engine::SceneObject* canvasObject = engine::SceneObject::Create(_canvasName, nullptr, engine::TransformKind::Rect);
        canvasObject->AddComponent<ui::Canvas>();
        canvasObject->AddComponent<ui::GraphicRaycaster>();
        engine::SceneObject* element = engine::SceneObject::Create("Panel", canvasObject->GetTransform(), engine::TransformKind::Rect);
        auto* rect = static_cast<engine::RectTransform*>(element->GetTransform());
        rect->SetSizeDelta({100.f, 50.f});
        rect->SetAnchoredPosition(_position);
        element->AddComponent<ui::Image>();
    };
    // The order of creation matters: the canvas made first is the one the script's question is
    // answered from.
    panel("First", {0.f, 0.f});
    panel("Second", {0.f, 600.f});
    const glm::vec2 centre{1080.f / 2, 2400.f / 2};
    // Shows that the pointer system does find the second panel, so the False expected there comes
    // from the rule about the first canvas and not from an empty spot.
    ASSERT_FALSE(ui::PointerInput::Current().RaycastAll(centre + glm::vec2(0.f, 600.f)).empty()) << "the second panel is not there";
    const std::pair<glm::vec2, const char*> cases[] = {
        {centre, "True"}, {centre + glm::vec2(0.f, 600.f), "False"}, {{10.f, 10.f}, "False"}};
    for (const auto& [position, expected] : cases) {
        ui::PointerInput::Current().Hover(position);
        EXPECT_EQ(Call("PointerOverUI"), expected) << position.x << ", " << position.y;
    }
}

TEST_F(ScriptApiTest, AnInstanceKeepsItsParentAndTakesTheWorldPose) {
    engine::SceneObject::Create("Lamp");
    engine::SceneObject::Create("Table")->GetTransform()->SetPosition({10.f, 0.f, 0.f});
    // Table stands at x = 10, so a pose taken relative to the parent would put the instance at x =
    // 11 in the world instead of 1.
    EXPECT_EQ(Call("InstanceUnder", {Text("Lamp"), Text("Table")}), "Table,1,2,3");
}

TEST_F(ScriptApiTest, AnAwaitedTemplateBecomesAnElementOfTheMainCanvasAtTheGivenXY) {
    engine::SceneObject* canvasObject = engine::SceneObject::Create("RootCanvas", nullptr, engine::TransformKind::Rect);
    canvasObject->SetActive(false);  // the canvas does not start the app here
    auto* canvas = canvasObject->AddComponent<MainCanvas>();
    // Set by hand because the inactive canvas does not start. Root is static and is cleared again
    // in the fixture's TearDown.
    canvas->RectTransform = dynamic_cast<engine::RectTransform*>(canvasObject->GetTransform());
    MainCanvas::Root = canvas;

    Call("PlaceBadge", {Text("Badge")});
    const std::string calls = StepUntilNoted();
    ASSERT_EQ(calls.rfind("badge=", 0), 0u) << calls;
    // "badge=" is 6 characters long; stoi reads the id after it and stops at the semicolon.
    auto* badge = script::ObjectHandles::ResolveAs<engine::SceneObject>(std::stoi(calls.substr(6)));
    ASSERT_NE(badge, nullptr);
    auto* rect = dynamic_cast<engine::RectTransform*>(badge->GetTransform());
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->GetParent(), canvasObject->GetTransform());
    EXPECT_EQ(rect->GetAnchoredPosition(), glm::vec2(10.f, 20.f));
    EXPECT_EQ(rect->GetLocalScale(), glm::vec3(1.f));

    Call("PlaceBadge", {Text("NoSuchTemplate")});
    EXPECT_EQ(StepUntilNoted().rfind("load failed:", 0), 0u);
}

TEST_F(ScriptApiTest, LoadsCompleteTheScriptsAwaitOrFailIt) {
    Call("ReadText", {Text("Greeting")});
    EXPECT_EQ(StepUntilNoted(), "text=hello;");
    Call("ReadText", {Text("NoSuchText")});
    // The failed load reaches the script as an exception at its await, and the script notes the
    // exception's type.
    EXPECT_EQ(StepUntilNoted(), "load failed:InvalidOperationException;");
}

TEST_F(ScriptApiTest, AFailedInstantiationSkipsTheCallbackAndIsLogged) {
    const size_t errors = ErrorCount();
    Call("Instance", {Text("NoSuchTemplate")});
    // The callback never comes for a failed load, so the wait is for a new error in the log. The
    // second call then shows that the host still works after the failure.
    ASSERT_TRUE(StepUntil([&] { return ErrorCount() > errors; }));
    EXPECT_TRUE(log.ContainsPart(LogLevel::Error, "Unhandled error in an asynchronous step"));
    EXPECT_EQ(Calls(), "");

    Call("Instance", {Text("Badge")});
    EXPECT_EQ(StepUntilNoted(), "instance=Badge;");
}

TEST_F(ScriptApiTest, AMoveReachesItsTargetAndThenCallsTheScript) {
    engine::SceneObject::Create("Crate");
    Call("Move", {Text("Crate")});
    engine.Step();
    // One step is not enough to finish the move, so the callback must not have come yet; it comes
    // with the object at its target.
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(StepUntilNoted(), "moved=1.25,-2;");
}

} // namespace
} // namespace tessel_test
