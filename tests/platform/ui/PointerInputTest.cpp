/*
 * Drives simulated pointers over small boxes on a canvas and checks who is hit and which events
 * follow, from raycast order through presses, drags and clicks to hovering. A test places boxes
 * relative to the canvas centre, feeds presses, moves and releases to the shared dispatcher, and
 * compares the event names its handler components wrote down. The dispatcher remembers a press
 * between calls, so the order of the calls is part of what is tested. Several handlers call back
 * into the dispatcher while it is still delivering an event, which pins down how nested releases
 * behave.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/PointerInput.h"

namespace {

// Records the pointer events it gets, with the positions.
class Recorder : public engine::Behaviour, public ui::IPointerDownHandler, public ui::IPointerUpHandler,
                 public ui::IBeginDragHandler, public ui::IDragHandler, public ui::IEndDragHandler {
public:
    // Events and Positions grow together, so an index means the same event in both; Positions[1]
    // is where the second event happened.
    std::vector<std::string> Events;
    std::vector<glm::vec2> Positions;
    void OnPointerDown(ui::PointerEventData& _e) override { Note("down", _e); }
    void OnPointerUp(ui::PointerEventData& _e) override { Note("up", _e); }
    void OnBeginDrag(ui::PointerEventData& _e) override { Note("begin", _e); }
    void OnDrag(ui::PointerEventData& _e) override { Note("drag", _e); }
    void OnEndDrag(ui::PointerEventData& _e) override { Note("end", _e); }

private:
    void Note(const char* _what, const ui::PointerEventData& _e) {
        Events.emplace_back(_what);
        Positions.push_back(_e.Position);
    }
};

// Notes "enter NAME" / "exit NAME" in a log shared by several objects.
class HoverRecorder : public engine::Behaviour, public ui::IPointerEnterHandler, public ui::IPointerExitHandler {
public:
    // Not owned. It has to be set before the pointer first enters or leaves the object, since the
    // handlers write through it unchecked.
    std::vector<std::string>* Log = nullptr;
    void OnPointerEnter(ui::PointerEventData&) override { Log->push_back("enter " + GetSceneObject()->GetName()); }
    void OnPointerExit(ui::PointerEventData&) override { Log->push_back("exit " + GetSceneObject()->GetName()); }
};

class PointerInputTest : public tessel_test::UiTest {
protected:
    // The Image is what gives the rectangle something for a raycast to hit; a bare Element is
    // passed through. Without a parent the box lands under the fixture's canvas, as the path
    // 'Canvas/Ok' in a log message below shows.
    engine::RectTransform* Box(const std::string& _name, glm::vec2 _size, glm::vec2 _position = {0, 0},
                               engine::Transform* _parent = nullptr) {
        engine::RectTransform* rect = Element(_name, _parent, _size, _position);
        rect->GetSceneObject()->AddComponent<ui::Image>();
        return rect;
    }
    // Keeps the raycaster's order, so the first name is the topmost object.
    std::vector<std::string> Hits(glm::vec2 _point) {
        std::vector<std::string> names;
        for (const ui::RaycastResult& r : raycaster->Raycast(_point)) names.push_back(r.Object->GetName());
        return names;
    }
    ui::PointerInput& input = ui::PointerInput::Current();
};

TEST_F(PointerInputTest, TheRaycasterSeesWhatLiesUnderAPointTopmostFirst) {
    engine::RectTransform* back = Box("Back", {400, 400});
    Box("Front", {100, 100}, {0, 0}, back);
    Box("Side", {100, 100}, {300, 0});
    const glm::vec2 c = Centre();
    // Back reaches 200 from the centre, Front 50, and Side covers 250 to 350 on the right. So 120
    // to the right misses Front but not Back, 300 to the right meets Side alone, and 300 upwards
    // lies beyond Back.
    EXPECT_EQ(Hits(c), (std::vector<std::string>{"Front", "Back"}));
    EXPECT_EQ(Hits(c + glm::vec2(120, 0)), std::vector<std::string>{"Back"});
    EXPECT_EQ(Hits(c + glm::vec2(300, 0)), std::vector<std::string>{"Side"});
    EXPECT_TRUE(Hits(c + glm::vec2(0, 300)).empty());
    EXPECT_TRUE(Hits({-5, -5}).empty());
    EXPECT_EQ(ui::GraphicRaycaster::FindFirst(), raycaster);
}

TEST_F(PointerInputTest, RaycastsSkipWhatDoesNotTakeThem) {
    engine::RectTransform* back = Box("Back", {400, 400});
    engine::RectTransform* ghost = Box("Ghost", {100, 100}, {0, 0}, back);
    ghost->GetSceneObject()->GetComponent<ui::Image>()->RaycastTarget = false;
    engine::RectTransform* group = Element("Group", back, {400, 400});
    // The group's flag reaches down to its descendants: Glass has an Image that would take
    // raycasts, yet it must drop out. Ghost, by contrast, is switched off on its own Image.
    group->GetSceneObject()->AddComponent<ui::CanvasGroup>()->BlocksRaycasts = false;
    Box("Glass", {100, 100}, {0, 0}, group);
    Box("Hidden", {100, 100}, {0, 0}, back)->GetSceneObject()->SetActive(false);
    EXPECT_EQ(Hits(Centre()), std::vector<std::string>{"Back"});

    back->SetLocalEulerAngles({0, 0, 45});  // a rotated square's corner area is outside it
    EXPECT_TRUE(Hits(Centre() + glm::vec2(190, 190)).empty());
    // Turned by 45 degrees, the square's corner points straight up and reaches 200 * sqrt(2),
    // about 283, so 270 is inside although the unturned square ended at 200. The point (190, 190)
    // lies about 269 out along the diagonal, where the turned square now has a side at 200.
    EXPECT_EQ(Hits(Centre() + glm::vec2(0, 270)), std::vector<std::string>{"Back"});
}

TEST_F(PointerInputTest, ADragGoesToTheElementUnderThePress) {
    auto* pager = Box("Pager", {400, 200})->GetSceneObject()->AddComponent<Recorder>();
    Box("Outside", {100, 100}, {0, 500});
    const glm::vec2 start = Centre();
    input.Press(start);
    input.Move(start + glm::vec2(4, 0));  // below the drag threshold
    input.Move(start + glm::vec2(-60, 0));
    input.Move(start + glm::vec2(-60, 500));  // the pointer leaves the pager
    input.Release(start + glm::vec2(-60, 500));
    // The move of 4 leaves no trace. The move that passes the threshold gives both "begin" and
    // "drag", the next one gives the second "drag", and the release sends "up" before "end". The
    // pager goes on receiving events after the pointer has left it.
    EXPECT_EQ(pager->Events, (std::vector<std::string>{"down", "begin", "drag", "drag", "up", "end"}));
    // The drag begins at the position of the move that passed the threshold, not at the point of
    // the press.
    EXPECT_EQ(pager->Positions[1], start + glm::vec2(-60, 0));
    EXPECT_EQ(pager->Positions.back(), start + glm::vec2(-60, 500));
    EXPECT_FALSE(input.IsPressed());
}

TEST_F(PointerInputTest, ADragThroughAButtonTakesThePressAndNoClickFollows) {
    engine::RectTransform* pagerRect = Box("Pager", {400, 200});
    auto* pager = pagerRect->GetSceneObject()->AddComponent<Recorder>();
    // The button lies on top of the pager as its child and takes presses but not drags, so a drag
    // that starts on it has to be passed up to the pager.
    auto* button = Box("Banner", {300, 150}, {0, 0}, pagerRect)->GetSceneObject()->AddComponent<ui::Button>();
    int clicks = 0;
    button->OnClick.AddListener([&] { ++clicks; });

    input.Click(Centre());
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(pager->Events.empty());  // the button took the press; the pager only drags

    // The drag ends 100 from the centre, still over the banner, which reaches 150 to each side.
    // The missing click is therefore due to the drag and not to a release outside the button.
    input.Drag(Centre(), Centre() + glm::vec2(100, 0));
    EXPECT_EQ(clicks, 1);
    // Neither "down" nor "up" appears, because the press belonged to the button even though the
    // drag went to the pager.
    EXPECT_EQ(pager->Events, (std::vector<std::string>{"begin", "drag", "drag", "drag", "drag", "end"}));

    input.Press(Centre());
    input.Release(Centre() + glm::vec2(0, 600));  // released elsewhere: no click
    EXPECT_EQ(clicks, 1);
}

TEST_F(PointerInputTest, ButtonsThatAreNotInteractableIgnoreClicks) {
    engine::RectTransform* panel = Element("Panel", nullptr, {400, 400});
    auto* group = panel->GetSceneObject()->AddComponent<ui::CanvasGroup>();
    auto* button = Box("Ok", {100, 100}, {0, 0}, panel)->GetSceneObject()->AddComponent<ui::Button>();
    int clicks = 0;
    button->OnClick.AddListener([&] { ++clicks; });
    // The flags are turned off one at a time, first the group's and then the button's, so either
    // one alone must be enough to block a click. The last click counts because both are on again.
    group->Interactable = false;
    input.Click(Centre());
    group->Interactable = true;
    button->Interactable = false;
    input.Click(Centre());
    EXPECT_EQ(clicks, 0);
    button->Interactable = true;
    input.Click(Centre());
    EXPECT_EQ(clicks, 1);
}

TEST_F(PointerInputTest, AThrowingListenerIsLoggedAndTheOthersRun) {
    auto* button = Box("Ok", {100, 100})->GetSceneObject()->AddComponent<ui::Button>();
    int clicks = 0;
    // The throwing listener is added before the counting one, so that the count shows the call
    // going on past the exception.
    button->OnClick.AddListener([] { throw std::runtime_error("boom"); });
    button->OnClick.AddListener([&] { ++clicks; });
    input.Click(Centre());
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Unhandled exception in ui::Button 'Canvas/Ok' OnClick: boom"));
}

// A handler that ends its own press (a page closing on touch) must not leave the
// dispatcher working on the released pointer's record.
class ReleasesOnDown : public engine::Behaviour, public ui::IPointerDownHandler {
public:
    // Runs inside the dispatcher's own Press call, so the pointer is already released when control
    // returns there.
    void OnPointerDown(ui::PointerEventData& _e) override { ui::PointerInput::Current().Release(_e.Position, _e.PointerId); }
};

TEST_F(PointerInputTest, AHandlerThatReleasesItsOwnPressEndsIt) {
    Box("Closer", {100, 100})->GetSceneObject()->AddComponent<ReleasesOnDown>();
    input.Press(Centre());
    EXPECT_FALSE(input.IsPressed());
    // Once released, the pointer has no data left to ask for; callers must expect null here.
    EXPECT_EQ(input.GetPointerData(), nullptr);
    input.Click(Centre());  // still usable afterwards
    EXPECT_FALSE(input.IsPressed());
}

// Handlers that end the press in the middle of a dispatch: the dispatcher stops working on
// the ended press, and the event data stays valid for the rest of that dispatch.
class EndsPress : public engine::Behaviour, public ui::IPointerDownHandler, public ui::IPointerUpHandler,
                  public ui::IBeginDragHandler, public ui::IDragHandler {
public:
    // Compared by content with the names that the handlers pass to Run.
    std::string EndOn;  // the event whose handler releases the pointer
    std::vector<std::string> Events;
    // Not compared by the test; the assignment is there to make the handler read the event data
    // after its press has ended.
    float LastX = 0.f;
    void OnPointerDown(ui::PointerEventData& _e) override { Run("down", _e); }
    void OnPointerUp(ui::PointerEventData& _e) override { Run("up", _e); }
    void OnBeginDrag(ui::PointerEventData& _e) override { Run("begin", _e); }
    void OnDrag(ui::PointerEventData& _e) override { Run("drag", _e); }

private:
    void Run(const char* _what, ui::PointerEventData& _e) {
        // Noted before the release, because Release can send "up" to this same object before it
        // returns. Swapped, the list would read "up", "begin" instead of "begin", "up".
        Events.emplace_back(_what);
        if (EndOn == _what) ui::PointerInput::Current().Release(_e.Position, _e.PointerId);
        LastX = _e.Position.x;  // the data is still there after the release
    }
};

TEST_F(PointerInputTest, HandlersThatEndTheirPressMidDispatch) {
    using Events = std::vector<std::string>;
    struct Case {
        const char* EndOn;
        Events First, Second;  // the releasing handler, and the one after it on the object
    };
    // With "begin", the first handler's release sends "up" to both handlers before the outer
    // "begin" gets to the second one, which therefore sees "down", "up", "begin". "drag" works the
    // same way one event later. A press ended during its own "down" sends no "up" at all, though
    // the second handler still gets its "down".
    const std::vector<Case> cases = {
        {"down", {"down"}, {"down"}},
        {"begin", {"down", "begin", "up"}, {"down", "up", "begin"}},
        {"drag", {"down", "begin", "drag", "up"}, {"down", "begin", "up", "drag"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.EndOn);
        engine::SceneObject* box = Box(c.EndOn, {400, 400})->GetSceneObject();
        auto* first = box->AddComponent<EndsPress>();
        auto* second = box->AddComponent<EndsPress>();
        first->EndOn = c.EndOn;
        input.Press(Centre());
        // When the press ended during "down", both moves run without a press and must add nothing
        // to either list.
        input.Move(Centre() + glm::vec2(20.f, 0.f));
        input.Move(Centre() + glm::vec2(40.f, 0.f));
        EXPECT_FALSE(input.IsPressed());
        EXPECT_EQ(input.GetPointerData(), nullptr);
        EXPECT_EQ(first->Events, c.First);
        EXPECT_EQ(second->Events, c.Second);
        // No frame is stepped between the cases, so the box has to go at once; the next one takes
        // the same place.
        engine::DestroyImmediate(box);
    }

    // A caller may hand back the pressed pointer's own position, which the call frees.
    Box("Plain", {100, 100});
    input.Press(Centre());
    // The second press replaces the first, so the position has to be taken over before the old
    // record goes. Reading the centre back shows that it was.
    input.Press(input.GetPointerData()->Position);  // a press without its release
    EXPECT_EQ(input.GetPointerData()->Position, Centre());
    input.Release(input.GetPointerData()->Position);
    EXPECT_FALSE(input.IsPressed());
}

TEST_F(PointerInputTest, HigherCanvasesLieOnTop) {
    Box("Low", {100, 100});
    engine::SceneObject* popup = engine::SceneObject::Create("Popup", nullptr, engine::TransformKind::Rect);
    // The popup is a canvas of its own with its own raycaster, so this test asks the dispatcher's
    // RaycastAll, which joins the hits of both; Hits asks a single raycaster.
    popup->AddComponent<ui::Canvas>()->SortingOrder = 5;
    popup->AddComponent<ui::GraphicRaycaster>();
    Box("High", {100, 100}, {0, 0}, popup->GetTransform());
    std::vector<std::string> names;
    for (const ui::RaycastResult& r : input.RaycastAll(Centre())) names.push_back(r.Object->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"High", "Low"}));
}

TEST_F(PointerInputTest, PointersEnterAndExitTheObjectsUnderThemAsTheyMove) {
    // Hides the fixture's log of engine messages for this test; here it is the list that the three
    // recorders share.
    std::vector<std::string> log;
    engine::RectTransform* panel = Box("Panel", {300, 300});
    // A covers -150 to -50 and B covers 50 to 150, both inside Panel, so a step from one to the
    // other never leaves Panel.
    engine::RectTransform* a = Box("A", {100, 100}, {-100, 0}, panel);
    engine::RectTransform* b = Box("B", {100, 100}, {100, 0}, panel);
    for (engine::RectTransform* r : {panel, a, b}) r->GetSceneObject()->AddComponent<HoverRecorder>()->Log = &log;
    const glm::vec2 overA = Centre() + glm::vec2(-100, 0), overB = Centre() + glm::vec2(100, 0), outside{10, 10};
    ui::PointerInput& input = ui::PointerInput::Current();
    // Swapping empties the shared list, so each check sees just the events since the one before.
    auto take = [&] {
        std::vector<std::string> taken;
        taken.swap(log);
        return taken;
    };
    using Log = std::vector<std::string>;

    // The mouse, hovering.
    input.Hover(outside);
    EXPECT_EQ(take(), Log{});
    input.Hover(overA);
    // Enters run from the parent to the child and exits from the child to the parent.
    EXPECT_EQ(take(), (Log{"enter Panel", "enter A"}));
    input.Move(overB);  // a move without a press hovers too
    // Panel is under the pointer before and after the move, so it gets neither an exit nor an
    // enter.
    EXPECT_EQ(take(), (Log{"exit A", "enter B"}));
    input.Click(overB);
    EXPECT_EQ(take(), Log{}) << "a click keeps the mouse over B";
    input.Hover(outside);
    EXPECT_EQ(take(), (Log{"exit B", "exit Panel"}));
    input.Hover(overA);
    input.Leave();
    EXPECT_EQ(take(), (Log{"enter Panel", "enter A", "exit A", "exit Panel"})) << "leaving the window exits";

    // A touch: enters on its press, follows its moves, exits on its release.
    input.Press(overA, 1);
    // Pointer 1 stands for a finger, which has no hover without a press. That is why its release
    // below exits B and Panel, while the mouse's click above left them entered.
    EXPECT_EQ(take(), (Log{"enter Panel", "enter A"}));
    input.Move(overB, 1);
    EXPECT_EQ(take(), (Log{"exit A", "enter B"}));
    input.Release(overB, 1);
    EXPECT_EQ(take(), (Log{"exit B", "exit Panel"}));
}

} // namespace
