#include <string>
#include <vector>

#include "support/EngineFixture.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"

namespace {

std::vector<std::string> events;
std::string nextLabel = "r";  // so Awake, which runs inside AddComponent, already has it

class Recorder : public engine::Behaviour {
public:
    std::string Label = nextLabel;
    void Awake() override { events.push_back(Label + ":Awake"); }
    void OnEnable() override { events.push_back(Label + ":OnEnable"); }
    void Start() override { events.push_back(Label + ":Start"); }
    void Update() override { events.push_back(Label + ":Update"); }
    void LateUpdate() override { events.push_back(Label + ":LateUpdate"); }
    void OnDisable() override { events.push_back(Label + ":OnDisable"); }
    void OnDestroy() override { events.push_back(Label + ":OnDestroy"); }
    void OnApplicationPause(bool _p) override { events.push_back(Label + (_p ? ":Pause" : ":Resume")); }
};

Recorder* AddRecorder(engine::SceneObject* _object, std::string _label) {
    nextLabel = std::move(_label);
    return _object->AddComponent<Recorder>();
}

class LifecycleTest : public tessel_test::EngineTest {
protected:
    void SetUp() override { events.clear(); }
    std::vector<std::string> Take() { return std::exchange(events, {}); }
};

using Events = std::vector<std::string>;

TEST_F(LifecycleTest, CreationAwakensAtOnceAndStartsBeforeTheFirstUpdate) {
    auto* object = engine::SceneObject::Create("A");
    AddRecorder(object, "a");
    EXPECT_EQ(Take(), (Events{"a:Awake", "a:OnEnable"}));
    engine.Step();
    EXPECT_EQ(Take(), (Events{"a:Start", "a:Update", "a:LateUpdate"}));
    engine.Step();
    EXPECT_EQ(Take(), (Events{"a:Update", "a:LateUpdate"}));
}

TEST_F(LifecycleTest, InactiveParentDefersAwakeUntilFirstActivation) {
    auto* parent = engine::SceneObject::Create("P");
    parent->SetActive(false);
    auto* child = engine::SceneObject::Create("C", parent->GetTransform());
    AddRecorder(child, "c");
    engine.Step();
    EXPECT_TRUE(Take().empty()) << "no callbacks under an inactive parent";
    EXPECT_FALSE(child->IsActiveInHierarchy());
    parent->SetActive(true);
    EXPECT_EQ(Take(), (Events{"c:Awake", "c:OnEnable"}));
    engine.Step();
    EXPECT_EQ(Take(), (Events{"c:Start", "c:Update", "c:LateUpdate"}));
}

TEST_F(LifecycleTest, DeactivationDisablesTheHierarchyAndReactivationEnablesItAgain) {
    auto* parent = engine::SceneObject::Create("P");
    auto* child = engine::SceneObject::Create("C", parent->GetTransform());
    AddRecorder(parent, "p");
    AddRecorder(child, "c");
    engine.Step();
    Take();
    parent->SetActive(false);
    EXPECT_EQ(Take(), (Events{"p:OnDisable", "c:OnDisable"}));
    engine.Step();
    EXPECT_TRUE(Take().empty());
    parent->SetActive(true);
    EXPECT_EQ(Take(), (Events{"p:OnEnable", "c:OnEnable"})) << "Awake and Start run once only";
    engine.Step();
    EXPECT_EQ(Take(), (Events{"p:Update", "c:Update", "p:LateUpdate", "c:LateUpdate"}));
}

TEST_F(LifecycleTest, DisabledBehaviourIsAwokenButNotStartedUntilEnabled) {
    auto* object = engine::SceneObject::Create("A");
    object->SetActive(false);
    auto* r = AddRecorder(object, "a");
    r->SetEnabled(false);
    object->SetActive(true);
    engine.Step();
    EXPECT_EQ(Take(), (Events{"a:Awake"}));
    r->SetEnabled(true);
    engine.Step();
    EXPECT_EQ(Take(), (Events{"a:OnEnable", "a:Start", "a:Update", "a:LateUpdate"}));
    r->SetEnabled(false);
    EXPECT_EQ(Take(), (Events{"a:OnDisable"}));
    EXPECT_FALSE(r->IsActiveAndEnabled());
}

TEST_F(LifecycleTest, DestroyingAnObjectDisablesThenDestroysItsHierarchyAndNullsRefs) {
    auto* parent = engine::SceneObject::Create("P");
    auto* child = engine::SceneObject::Create("C", parent->GetTransform());
    engine::Ref<Recorder> p = AddRecorder(parent, "p");
    engine::Ref<Recorder> c = AddRecorder(child, "c");
    engine::Ref<engine::SceneObject> childRef = child;
    engine.Step();
    Take();

    engine::Destroy(parent);
    EXPECT_TRUE(p) << "a deferred destroy happens at the end of the frame";
    engine.Step();
    EXPECT_EQ(Take(), (Events{"p:Update", "c:Update", "p:LateUpdate", "c:LateUpdate", "p:OnDisable", "c:OnDisable",
                              "p:OnDestroy", "c:OnDestroy"}));
    EXPECT_FALSE(p);
    EXPECT_FALSE(c);
    EXPECT_FALSE(childRef);
    EXPECT_EQ(engine.GetScene().ObjectCount(), 0u);
}

TEST_F(LifecycleTest, DestroyImmediateAndDelayedDestroy) {
    engine::Ref<engine::SceneObject> now = engine::SceneObject::Create("Now");
    engine::Ref<engine::SceneObject> later = engine::SceneObject::Create("Later");
    engine::Ref<Recorder> component = AddRecorder(later.Get(), "l");
    engine::DestroyImmediate(now.Get());
    EXPECT_FALSE(now);

    engine::DestroyImmediate(component.Get());
    EXPECT_FALSE(component) << "a component can go on its own";
    EXPECT_TRUE(later);

    engine::Destroy(later.Get(), 0.5);
    engine.StepSeconds(0.4);
    EXPECT_TRUE(later);
    engine.StepSeconds(0.2);
    EXPECT_FALSE(later);
}

TEST_F(LifecycleTest, ApplicationPauseReachesActiveBehavioursOnly) {
    AddRecorder(engine::SceneObject::Create("On"), "on");
    auto* off = engine::SceneObject::Create("Off");
    AddRecorder(off, "off");
    off->SetActive(false);
    Take();
    engine.SetApplicationPause(true);
    engine.SetApplicationPause(false);
    EXPECT_EQ(Take(), (Events{"on:Pause", "on:Resume"}));
}

class Thrower : public engine::Behaviour {
public:
    void Update() override { throw std::runtime_error("boom"); }
};

TEST_F(LifecycleTest, AnExceptionInUpdateIsLoggedAndOtherBehavioursStillRun) {
    engine::SceneObject::Create("T")->AddComponent<Thrower>();
    AddRecorder(engine::SceneObject::Create("A"), "a");
    engine.StepFrames(2);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 2u);
    EXPECT_TRUE(log.ContainsPart(engine::LogLevel::Error, "Update: boom"));
    EXPECT_EQ(std::count(events.begin(), events.end(), "a:Update"), 2);
}

TEST_F(LifecycleTest, FindByNamePathTagAndType) {
    auto* root = engine::SceneObject::Create("Root");
    auto* mid = engine::SceneObject::Create("Mid", root->GetTransform());
    auto* leaf = engine::SceneObject::Create("Leaf", mid->GetTransform());
    leaf->SetTag("Player");
    AddRecorder(leaf, "leaf");
    EXPECT_EQ(engine::SceneObject::Find("Leaf"), leaf);
    EXPECT_EQ(engine::SceneObject::Find("Root/Mid/Leaf"), leaf);
    EXPECT_EQ(engine::SceneObject::Find("/Root/Mid"), mid);
    EXPECT_EQ(engine::SceneObject::FindWithTag("Player"), leaf);
    EXPECT_EQ(engine::SceneObject::FindObjectOfType<Recorder>()->GetSceneObject(), leaf);
    EXPECT_EQ(root->GetComponentInChildren<Recorder>()->Label, "leaf");
    EXPECT_EQ(leaf->GetPath(), "Root/Mid/Leaf");

    mid->SetActive(false);
    EXPECT_EQ(engine::SceneObject::Find("Leaf"), nullptr) << "find sees active objects only";
    EXPECT_EQ(engine::SceneObject::Find("Root/Mid/Leaf"), nullptr);
    EXPECT_EQ(engine::SceneObject::FindObjectOfType<Recorder>(), nullptr);
    EXPECT_NE(engine::SceneObject::FindObjectOfType<Recorder>(true), nullptr);
}

} // namespace
