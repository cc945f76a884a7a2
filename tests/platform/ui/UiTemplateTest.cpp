/*
 * Builds pages from JSON templates under the test canvas and checks their rectangles, their button
 * bindings and the errors for bad input. A binding names its target, component and method as data;
 * on a click the button looks up the component on the target and calls the method registered under
 * that name. CommandSink is the receiving end and records what reaches it. The same bindings are
 * then followed through a clone, and through names that cannot be resolved.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Template.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/PointerInput.h"

namespace {

// A page presenter: buttons call OnClick with their command.
class CommandSink : public engine::Behaviour {
    TESSEL_COMPONENT(CommandSink)
public:
    // Arguments in the order the calls came, so a test can compare the whole list.
    std::vector<std::string> Commands;
    int Pings = 0;
    void OnClick(const std::string& _command) { Commands.push_back(_command); }
    void Ping() { ++Pings; }
};

// The strings are what a binding's "Method" is matched against; renaming one breaks the templates
// that use it, though the code still compiles.
void CommandSink::DescribeType(engine::TypeBuilder<CommandSink>& _type) {
    _type.Method("OnClick", &CommandSink::OnClick).Method("Ping", &CommandSink::Ping);
}

// "." as a binding's Target means the template's root and not the button's own node: CommandSink
// sits on Page, while the button is on Play. The second binding has no Argument because Ping takes
// none. Logo has a plain "transform", for contrast with the rectangles.
constexpr const char* kPage = R"({
  "format": "tessel-template", "version": 1,
  "root": {
    "name": "Page",
    "rectTransform": {"anchorMin": {"x": 0, "y": 0}, "anchorMax": {"x": 1, "y": 1}, "sizeDelta": {"x": 0, "y": 0}},
    "components": [{"type": "CommandSink"}],
    "children": [
      {"name": "Play",
       "rectTransform": {"anchorMin": {"x": 0.5, "y": 0}, "anchorMax": {"x": 0.5, "y": 0}, "pivot": {"x": 0.5, "y": 0},
                         "anchoredPosition": {"x": 0, "y": 40}, "sizeDelta": {"x": 300, "y": 120}},
       "components": [
         {"type": "Image", "fields": {"Color": {"r": 1, "g": 0, "b": 0, "a": 1}}},
         {"type": "Button", "fields": {"OnClick": [
           {"Target": ".", "Component": "CommandSink", "Method": "OnClick", "Argument": "Play"},
           {"Target": ".", "Component": "CommandSink", "Method": "Ping"}]}}]},
      {"name": "Logo", "transform": {"position": {"x": 1, "y": 2, "z": 3}}}
    ]
  }
})";

class UiTemplateTest : public tessel_test::UiTest {
protected:
    engine::SceneObject* Instantiate(const char* _json = kPage) {
        auto parsed = engine::Template::Parse("Page", _json);
        // ASSERT_TRUE cannot be used here, since it needs a function that returns void.
        EXPECT_TRUE(parsed) << parsed.Error();
        return parsed.Value()->Instantiate(canvasObject->GetTransform());
    }
};

TEST_F(UiTemplateTest, RectTransformNodesAreLaidOutUnderTheirParent) {
    engine::SceneObject* page = Instantiate();
    auto* pageRect = dynamic_cast<engine::RectTransform*>(page->GetTransform());
    ASSERT_NE(pageRect, nullptr);
    // Anchors from 0 to 1 with a zero sizeDelta stretch the page over its parent, the canvas.
    EXPECT_EQ(pageRect->GetSize(), glm::vec2(ScreenW, ScreenH));
    auto* play = dynamic_cast<engine::RectTransform*>(page->GetTransform()->Find("Play"));
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->GetPivot(), glm::vec2(0.5f, 0.f));
    EXPECT_EQ(play->GetAnchoredPosition(), glm::vec2(0, 40));
    // The local position is measured from the page's centre, so the bottom edge is at -ScreenH / 2
    // and the anchored 40 is added to it; a screen 2400 high gives -1160.
    EXPECT_EQ(glm::vec2(play->GetLocalPosition()), glm::vec2(0, -ScreenH / 2 + 40));
    EXPECT_EQ(dynamic_cast<engine::RectTransform*>(page->GetTransform()->Find("Logo")), nullptr);
}

TEST_F(UiTemplateTest, AClickCallsTheBoundMethodsWithTheirArgument) {
    engine::SceneObject* page = Instantiate();
    auto* sink = page->GetComponent<CommandSink>();
    auto* button = page->GetTransform()->Find("Play")->GetSceneObject()->GetComponent<ui::Button>();
    int listened = 0;
    button->OnClick.AddListener([&] { ++listened; });

    // Play stands on y 40 and is 120 high, so it covers 40 to 160, and y 100 is its middle.
    ui::PointerInput::Current().Click({ScreenW / 2, 100.f});

    EXPECT_EQ(sink->Commands, std::vector<std::string>{"Play"});
    EXPECT_EQ(sink->Pings, 1);
    // Listeners added in code are called as well as the bindings from the template.
    EXPECT_EQ(listened, 1);
}

TEST_F(UiTemplateTest, ACloneKeepsItsRectanglesAndRebindsToItsOwnTargets) {
    engine::SceneObject* page = Instantiate();
    // This listener is there so that the zero count on the copy means something: bindings are
    // cloned, listeners added at run time are not.
    page->GetTransform()->Find("Play")->GetSceneObject()->GetComponent<ui::Button>()->OnClick.AddListener([] {});
    engine::SceneObject* copy = engine::Clone(*page, canvasObject->GetTransform());
    auto* play = dynamic_cast<engine::RectTransform*>(copy->GetTransform()->Find("Play"));
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->GetSizeDelta(), glm::vec2(300, 120));
    EXPECT_EQ(play->GetAnchoredPosition(), glm::vec2(0, 40));
    auto* button = play->GetSceneObject()->GetComponent<ui::Button>();
    ASSERT_EQ(button->OnClick.Bindings.size(), 2u);
    // The target pointed at the original's root and must now point at the copy's.
    EXPECT_EQ(button->OnClick.Bindings[0].Target.Get(), copy);
    EXPECT_EQ(button->OnClick.ListenerCount(), 0u);

    // Called directly because both pages cover the same area, where a pointer click would have to
    // choose between their buttons.
    button->Click();
    EXPECT_EQ(copy->GetComponent<CommandSink>()->Commands, std::vector<std::string>{"Play"});
    EXPECT_TRUE(page->GetComponent<CommandSink>()->Commands.empty());
}

TEST_F(UiTemplateTest, TemplateErrorsNameThePlace) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"format": "tessel-template", "version": 1, "root": {"name": "P", "rectTransform": {"size": {"x": 1, "y": 2}}}})",
         "template 'Bad': root 'P'.rectTransform: unknown key 'size'"},
        {R"({"format": "tessel-template", "version": 1, "root": {"name": "P", "rectTransform": {}, "transform": {}}})",
         "template 'Bad': root 'P': both 'transform' and 'rectTransform'"},
        {R"({"format": "tessel-template", "version": 1, "root": {"name": "P", "components": [{"type": "Button", "fields":
            {"OnClick": [{"Target": ".", "Method": 3}]}}]}})",
         "template 'Bad': root 'P'.components[0] 'Button' field 'OnClick'[0].Method: expected a string, got an integer"},
    };
    // Messages are compared whole, so a change of wording in the parser shows up here. Each starts
    // with the name passed to Parse, then gives the path to the fault, with list positions counted
    // from 0: the third case ends in the first binding of the first component.
    for (const auto& [json, error] : cases) {
        auto parsed = engine::Template::Parse("Bad", json);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.Error(), error);
    }
}

TEST_F(UiTemplateTest, AMissingMethodIsLoggedWithTheButton) {
    engine::SceneObject* sinkObject = engine::SceneObject::Create("Sink");
    sinkObject->AddComponent<CommandSink>();
    auto* button = Element("Go")->GetSceneObject()->AddComponent<ui::Button>();
    // Fields in order are target, component, method and argument. This one finds the component but
    // not the method; the next fails earlier, at the component.
    button->OnClick.Bindings.push_back({sinkObject, "CommandSink", "Jump", "x"});
    button->OnClick.Bindings.push_back({sinkObject, "Nothing", "Ping", ""});
    // One click must log both errors, so a binding that fails does not stop those after it.
    button->Click();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "ui::Button 'Canvas/Go' OnClick: component 'CommandSink' of 'Sink' has no method 'Jump' registered by name"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "ui::Button 'Canvas/Go' OnClick: no component 'Nothing' on 'Sink'"));
}

} // namespace
