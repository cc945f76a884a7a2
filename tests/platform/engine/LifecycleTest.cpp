/*
 * Checks the order in which behaviours receive their callbacks and what is left after objects are
 * destroyed. Recorder components append a label and a callback name to one global list, and tests
 * empty that list between steps to compare each stretch on its own. Hooks components run functions
 * supplied by a test from inside callbacks, so that a destruction can be disturbed while it is
 * under way. Labels and the Awake function travel through globals that must be set before
 * AddComponent, because the component reads them while it is constructed. The destruction tests
 * build a new engine for each case.
 */
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/EngineFixture.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"

namespace {

std::vector<std::string> events;
std::string nextLabel = "r";  // so Awake, which runs inside AddComponent, already has it

// Recorders share one list, so it shows the order across objects as well as within one. Label is
// copied at construction: a recorder whose Awake is deferred keeps its own label even if nextLabel
// changes meanwhile.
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
    // The list is global and would otherwise carry entries over from an earlier test.
    void SetUp() override { events.clear(); }
    // Hands over what was recorded and leaves the list empty, so the next call returns only later
    // callbacks.
    std::vector<std::string> Take() { return std::exchange(events, {}); }
};

using Events = std::vector<std::string>;

TEST_F(LifecycleTest, CreationAwakensAtOnceAndStartsBeforeTheFirstUpdate) {
    auto* object = engine::SceneObject::Create("A");
    AddRecorder(object, "a");
    // Both come from inside AddComponent, before a frame has run; Start waits for the first step.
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
    // Activation itself runs the deferred Awake and OnEnable, inside SetActive; Start still waits
    // for the next frame.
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
    // Drops the callbacks of creation and of the first frame, which are not under test here.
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
    // The object is inactive while the component is added, which leaves room to disable the
    // component before its Awake.
    object->SetActive(false);
    auto* r = AddRecorder(object, "a");
    r->SetEnabled(false);
    object->SetActive(true);
    engine.Step();
    // Awake follows the activation of the object alone; OnEnable and Start also need the component
    // to be enabled.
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
    // Only the parent is passed to Destroy, so this reference shows that the child goes with it.
    engine::Ref<engine::SceneObject> childRef = child;
    engine.Step();
    Take();

    engine::Destroy(parent);
    EXPECT_TRUE(p) << "a deferred destroy happens at the end of the frame";
    engine.Step();
    // The frame still updates both objects. Then OnDisable runs over the whole hierarchy before
    // the first OnDestroy, parent first in both passes.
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

    // Refused at the call, not in the frame's last phase where it would end the frame.
    EXPECT_THROW(engine::Destroy(later->GetTransform()), engine::PreconditionError);
    engine::Destroy(later.Get(), 0.5);
    // The delay is 0.5 s: after 0.4 s the object is still there, after 0.6 s in total it is gone.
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
    // One error per frame: the throwing behaviour stays in the update pass after its first
    // failure.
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

    // Deactivating the middle object hides the leaf too, although SetActive was not called on the
    // leaf itself.
    mid->SetActive(false);
    EXPECT_EQ(engine::SceneObject::Find("Leaf"), nullptr) << "find sees active objects only";
    EXPECT_EQ(engine::SceneObject::Find("Root/Mid/Leaf"), nullptr);
    EXPECT_EQ(engine::SceneObject::FindObjectOfType<Recorder>(), nullptr);
    EXPECT_NE(engine::SceneObject::FindObjectOfType<Recorder>(true), nullptr);
}

// Runs what a test hands it from its callbacks; counts how many were freed.
int hooksFreed = 0;
std::function<void(class Hooks&)> nextAwake;
std::vector<std::string> hookNotes;

// AwakeFn has to come through nextAwake, since Awake can run before AddComponent returns. The
// other functions are assigned on the finished component, so on an active object the first
// OnEnable has already passed when EnableFn is set.
class Hooks : public engine::Behaviour {
public:
    using Fn = std::function<void(Hooks&)>;
    // Taking the function empties nextAwake, so a later component does not run it as well.
    Fn AwakeFn = std::exchange(nextAwake, {});
    Fn EnableFn, DisableFn, DestroyFn, PauseFn;
    // Counts memory being released, which comes later than OnDestroy.
    ~Hooks() override { ++hooksFreed; }
    void Awake() override { Run(AwakeFn); }
    void OnEnable() override { Run(EnableFn); }
    void OnDisable() override { Run(DisableFn); }
    void OnDestroy() override { Run(DestroyFn); }
    void OnApplicationPause(bool) override { Run(PauseFn); }

private:
    void Run(const Fn& _fn) {
        if (!_fn) return;
        Fn fn = _fn;  // the member may go with the object
        fn(*this);
    }
};

// Sets nextAwake even when no function is given, which overwrites anything left from before.
Hooks* AddHooks(engine::SceneObject* _object, Hooks::Fn _awake = {}) {
    nextAwake = std::move(_awake);
    return _object->AddComponent<Hooks>();
}

// Destruction settles what it takes when it begins; whatever its callbacks do to the
// hierarchy, it ends with every object of it gone and the rest of the scene consistent.
TEST(DestructionTest, CallbacksOfADestructionCannotBreakIt) {
    struct World {
        engine::SceneObject* P;  // the object destroyed
        engine::SceneObject* C;  // its child
        engine::SceneObject* O;  // another root
        Hooks* OnP;
        Hooks* OnC;
    };
    // Arm installs the interfering callback on a finished World. An empty Refused means that the
    // run must log no error at all, which separates interference that is tolerated from
    // interference that is turned down.
    struct Case {
        const char* Name;
        std::function<void(World&)> Arm;
        std::vector<std::string> Survivors;  // the roots afterwards, in order
        std::string Refused;                 // part of the logged refusal, if any
        bool DestroyTheChild = false;        // destroy C instead of P
    };
    const std::vector<Case> cases = {
        {"child moved out from its OnDisable",
         [](World& _w) { _w.OnC->DisableFn = [](Hooks& _h) { _h.GetTransform()->SetParent(nullptr); }; },
         {"O"}, "SetParent: 'C' is being destroyed"},
        {"child moved under another root from its OnDestroy",
         [](World& _w) { _w.OnC->DestroyFn = [o = _w.O](Hooks& _h) { _h.GetTransform()->SetParent(o->GetTransform()); }; },
         {"O"}, "SetParent: 'C' is being destroyed"},
        {"another object moved under the dying child",
         [](World& _w) { _w.OnP->DisableFn = [o = _w.O, c = _w.C](Hooks&) { o->GetTransform()->SetParent(c->GetTransform()); }; },
         {"O"}, "SetParent: 'O' under 'C', which is being destroyed"},
        {"child created under the dying object in its OnDestroy",
         [](World& _w) { _w.OnP->DestroyFn = [](Hooks& _h) { engine::SceneObject::Create("Late", _h.GetTransform()); }; },
         {"O"}, "SceneObject::Create 'Late' under 'P', which is being destroyed"},
        {"child re-activated from its OnDestroy",
         [](World& _w) {
             // The component has already been enabled once when this is set, so a note can come
             // only from a second enabling during the destruction.
             _w.OnC->EnableFn = [](Hooks&) { hookNotes.push_back("enabled again"); };
             _w.OnC->DestroyFn = [](Hooks& _h) {
                 // Tries both ways back to enabled, through the object and through the component's
                 // own flag.
                 _h.GetSceneObject()->SetActive(false);
                 _h.GetSceneObject()->SetActive(true);
                 _h.SetEnabled(false);
                 _h.SetEnabled(true);
             };
         },
         {"O"}, ""},
        {"parent destroyed again from the child's OnDestroy",
         [](World& _w) { _w.OnC->DestroyFn = [p = _w.P](Hooks&) { engine::DestroyImmediate(p); }; }, {"O"}, ""},
        {"the parent destroyed from the OnDestroy of its child being destroyed",
         [](World& _w) { _w.OnC->DestroyFn = [p = _w.P](Hooks&) { engine::DestroyImmediate(p); }; }, {"O"}, "", true},
        {"the child's object destroyed from the parent's OnDisable",
         [](World& _w) { _w.OnP->DisableFn = [c = _w.C](Hooks&) { engine::DestroyImmediate(c); }; }, {"O"}, ""},
        {"other objects created and destroyed meanwhile",
         [](World& _w) {
             _w.OnP->DisableFn = [o = _w.O](Hooks&) {
                 // Adds one root and removes another while the destruction of P is running, so the
                 // set of roots changes under it; New is the only survivor.
                 engine::SceneObject::Create("New");
                 engine::DestroyImmediate(o);
             };
         },
         {"New"}, ""},
    };
    // Each case runs twice: once destroyed on the spot, once deferred to the last phase of a
    // frame.
    for (const Case& c : cases)
        for (const bool deferred : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (deferred ? ", deferred" : ", immediate"));
            engine::Engine engine;
            engine::LogCapture log;
            hookNotes.clear();
            World world;
            world.P = engine::SceneObject::Create("P");
            world.C = engine::SceneObject::Create("C", world.P->GetTransform());
            world.O = engine::SceneObject::Create("O");
            world.OnP = AddHooks(world.P);
            world.OnC = AddHooks(world.C);
            engine::Ref<engine::SceneObject> p = world.P, child = world.C;
            // Armed after setup, so the callbacks of creation do not set off the interference.
            c.Arm(world);

            engine::SceneObject* doomed = c.DestroyTheChild ? world.C : world.P;
            if (deferred) {
                engine::Destroy(doomed);
                engine.Step();
            } else {
                engine::DestroyImmediate(doomed);
            }
            // Both must be gone even when C alone was doomed, because that case destroys P from
            // C's callback.
            EXPECT_FALSE(p);
            EXPECT_FALSE(child);
            std::vector<std::string> roots;
            for (engine::SceneObject* root : engine.GetScene().Roots()) {
                ASSERT_FALSE(root->IsDestroyed()) << "a destroyed object stayed a root";
                roots.push_back(root->GetName());
            }
            EXPECT_EQ(roots, c.Survivors);
            // No survivor has children, so the number of objects must equal the number of roots.
            EXPECT_EQ(engine.GetScene().ObjectCount(), c.Survivors.size());
            // A refused operation must show up in the log and must not escape from the
            // destruction, which still runs to its end.
            if (!c.Refused.empty()) EXPECT_TRUE(log.ContainsPart(engine::LogLevel::Error, c.Refused));
            else EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
            EXPECT_TRUE(hookNotes.empty()) << "nothing of a dying object is enabled again";
            // Further frames show that the scene can still be stepped after the disturbed
            // destruction.
            engine.StepFrames(2);
        }  // destroying the engine ends
}

// Outside a frame, a callback that destroys its own object still has its memory until it
// returns; the memory goes at the end of the next frame at the latest.
TEST(DestructionTest, ACallbackOutsideAFrameMayDestroyItsOwnObject) {
    // Run builds an object X and provokes the named callback with the given function while no
    // frame is in progress.
    struct Case {
        const char* Name;
        std::function<void(engine::Engine&, Hooks::Fn)> Run;
    };
    const std::vector<Case> cases = {
        {"Awake", [](engine::Engine&, Hooks::Fn _fn) { AddHooks(engine::SceneObject::Create("X"), std::move(_fn)); }},
        {"OnEnable",
         [](engine::Engine&, Hooks::Fn _fn) {
             Hooks* h = AddHooks(engine::SceneObject::Create("X"));
             // Adding the component already ran OnEnable with no function set, so it is switched
             // off and on again to get a second call.
             h->SetEnabled(false);
             h->EnableFn = std::move(_fn);
             h->SetEnabled(true);
         }},
        {"OnDisable",
         [](engine::Engine&, Hooks::Fn _fn) {
             Hooks* h = AddHooks(engine::SceneObject::Create("X"));
             h->DisableFn = std::move(_fn);
             h->GetSceneObject()->SetActive(false);
         }},
        {"OnApplicationPause",
         [](engine::Engine& _engine, Hooks::Fn _fn) {
             AddHooks(engine::SceneObject::Create("X"))->PauseFn = std::move(_fn);
             _engine.SetApplicationPause(true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        engine::Engine engine;
        hooksFreed = 0;
        // If the callback never ran, -1 would remain and fail the comparison with 0.
        int freedInside = -1;
        std::string nameAfter;
        c.Run(engine, [&](Hooks& _h) {
            // The callback is still on the stack after this call, so _h must stay readable for the
            // lines that follow.
            engine::DestroyImmediate(_h.GetSceneObject());
            freedInside = hooksFreed;
            nameAfter = _h.GetSceneObject()->GetName();  // still readable
        });
        EXPECT_EQ(freedInside, 0) << "freed while its own callback ran";
        EXPECT_EQ(nameAfter, "X");
        // The scene stops counting the object before another frame has run, whether or not its
        // memory has been released yet.
        EXPECT_EQ(engine.GetScene().ObjectCount(), 0u);
        engine.Step();
        EXPECT_EQ(hooksFreed, 1) << "freed once the frame ended";
    }
}

} // namespace
