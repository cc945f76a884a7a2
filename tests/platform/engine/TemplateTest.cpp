/*
 * Parses JSON templates, creates scene objects from them and clones live objects, checking fields,
 * references and error texts. The Turret component has one field of each kind the tests need and
 * notes in Awake whether its target was already set. Parsing only yields a template or an error
 * message; objects appear in the scene on Instantiate or Clone. References are written as paths
 * from the template root and must point within the new instance.
 */
#include <string>
#include <vector>

#include "support/EngineFixture.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Template.h"

namespace {

// Names in the order their Turrets woke. It is shared by all tests here, so SetUp empties it, and
// a test clears it again when only later wake-ups matter.
std::vector<std::string> awakeOrder;

class Turret : public engine::Behaviour {
    TESSEL_COMPONENT(Turret)
public:
    float Speed = 1.f;
    int Ammo = 0;
    std::string Label;
    glm::vec3 Offset{0.f};
    engine::Ref<engine::SceneObject> Target;
    engine::Ref<Turret> Partner;
    std::vector<engine::Ref<engine::Transform>> Waypoints;
    engine::AssetKey Model;
    // Left out of DescribeType, so it comes from Awake alone and not from a template.
    bool SawTargetInAwake = false;
    void Awake() override {
        awakeOrder.push_back(GetSceneObject()->GetName());
        // True only if references were resolved before Awake ran, which is what the first test
        // relies on.
        SawTargetInAwake = static_cast<bool>(Target);
    }
};

// The strings are the keys used under "fields" in the JSON. A key that is not listed here is an
// error, as the 'Sped' case shows.
void Turret::DescribeType(engine::TypeBuilder<Turret>& _type) {
    _type.Field("Speed", &Turret::Speed)
        .Field("Ammo", &Turret::Ammo)
        .Field("Label", &Turret::Label)
        .Field("Offset", &Turret::Offset)
        .Field("Target", &Turret::Target)
        .Field("Partner", &Turret::Partner)
        .Field("Waypoints", &Turret::Waypoints)
        .Field("Model", &Turret::Model);
}

// Fort refers to Tower and Flag, which appear later in the text, and Tower refers back to the
// root, so references can be resolved only once the objects exist. Flag is inactive to show that a
// path still finds it.
constexpr const char* kFort = R"({
  "format": "tessel-template", "version": 1,
  "root": {
    "name": "Fort", "tag": "Base", "layer": 3,
    "transform": {"position": {"x": 1, "y": 2, "z": 3}, "rotation": {"x": 0, "y": 90, "z": 0}},
    "components": [{"type": "Turret", "fields": {
        "Speed": 2.5, "Ammo": 7, "Label": "main", "Offset": {"x": 0, "y": 1, "z": 0},
        "Target": "Tower/Flag", "Partner": "Tower", "Waypoints": [".", "Tower"], "Model": {"asset": "fort/turret.mesh"}}}],
    "children": [
      {"name": "Tower", "components": [{"type": "Turret", "fields": {"Partner": "."}}],
       "children": [{"name": "Flag", "active": false}]}
    ]
  }
})";

class TemplateTest : public tessel_test::EngineTest {
protected:
    void SetUp() override { awakeOrder.clear(); }
    // For documents meant to be valid: a parse error is reported with its text and gives a null
    // pointer.
    std::shared_ptr<const engine::Template> Parse(const char* _json) {
        auto parsed = engine::Template::Parse("Fort", _json);
        EXPECT_TRUE(parsed.Ok()) << parsed.Error();
        return parsed.Ok() ? parsed.Value() : nullptr;
    }
};

TEST_F(TemplateTest, InstantiateSetsFieldsAndResolvesReferencesBeforeAwake) {
    auto fort = Parse(kFort);
    engine::SceneObject* a = fort->Instantiate();
    engine::SceneObject* b = fort->Instantiate();
    ASSERT_NE(a, b);
    // A parent wakes before its child, and the first instance is fully awake before the second.
    // Flag has no Turret and so adds no name.
    EXPECT_EQ(awakeOrder, (std::vector<std::string>{"Fort", "Tower", "Fort", "Tower"}));

    auto* turret = a->GetComponent<Turret>();
    EXPECT_EQ(a->GetTag(), "Base");
    EXPECT_EQ(a->GetLayer(), 3);
    EXPECT_FLOAT_EQ(a->GetTransform()->GetLocalEulerAngles().y, 90.f);
    EXPECT_FLOAT_EQ(turret->Speed, 2.5f);
    EXPECT_EQ(turret->Ammo, 7);
    EXPECT_EQ(turret->Label, "main");
    EXPECT_EQ(turret->Offset, glm::vec3(0, 1, 0));
    EXPECT_EQ(turret->Model.Key, "fort/turret.mesh");
    EXPECT_TRUE(turret->SawTargetInAwake);
    engine::Transform* tower = a->GetTransform()->Find("Tower");
    EXPECT_EQ(turret->Target.Get(), tower->Find("Flag")->GetSceneObject()) << "each instance points into itself";
    // An inactive object can still be the target of a reference.
    EXPECT_FALSE(turret->Target->IsActiveSelf());
    EXPECT_EQ(turret->Partner.Get(), tower->GetComponent<Turret>());
    EXPECT_EQ(tower->GetComponent<Turret>()->Partner.Get(), turret) << "'.' is the template root";
    ASSERT_EQ(turret->Waypoints.size(), 2u);
    EXPECT_EQ(turret->Waypoints[0].Get(), a->GetTransform());
    EXPECT_EQ(turret->Waypoints[1].Get(), tower);
}

TEST_F(TemplateTest, CloneRemapsReferencesInsideAndKeepsThoseOutside) {
    auto* outside = engine::SceneObject::Create("Outside");
    engine::SceneObject* original = Parse(kFort)->Instantiate();
    auto* turret = original->GetComponent<Turret>();
    // These changes are made after instantiation, so finding them in the copy shows that Clone
    // reads the live object and not the template.
    turret->Speed = 9.f;
    // Replaces the reference to Flag with one that leads out of the cloned hierarchy. Such a
    // reference must be kept, while Partner and Waypoints must move to the copy's own objects.
    turret->Target = outside;
    turret->SetEnabled(false);

    engine::SceneObject* copy = engine::Clone(*original);
    auto* copied = copy->GetComponent<Turret>();
    EXPECT_FLOAT_EQ(copied->Speed, 9.f);
    EXPECT_FALSE(copied->IsEnabled());
    EXPECT_EQ(copied->Target.Get(), outside);
    engine::Transform* tower = copy->GetTransform()->Find("Tower");
    EXPECT_EQ(copied->Partner.Get(), tower->GetComponent<Turret>());
    EXPECT_EQ(tower->GetComponent<Turret>()->Partner.Get(), copied);
    EXPECT_EQ(copied->Waypoints[1].Get(), tower);
    EXPECT_EQ(copy->GetTransform()->GetPosition(), original->GetTransform()->GetPosition());
}

TEST_F(TemplateTest, BadDocumentsNameTheTemplateAndTheField) {
    struct Case {
        const char* Json;
        const char* Message;
    };
    // Messages are compared whole, with the path down to the failing field. The last case differs
    // in form because 1e400 does not fit even a double, so it is refused as a number before the
    // Turret's field is looked at.
    const Case cases[] = {
        {"{", "template 'Fort': not JSON"},
        {R"({"format": "other", "version": 1, "root": {}})", "template 'Fort': format: expected \"tessel-template\""},
        {R"({"format": "tessel-template", "version": 1, "root": {"name": "R",
            "components": [{"type": "Turret", "fields": {"Speed": "fast"}}]}})",
         "template 'Fort': root 'R'.components[0] 'Turret' field 'Speed': expected a number, got a string"},
        {R"({"format": "tessel-template", "version": 1, "root": {"name": "R",
            "components": [{"type": "Turret", "fields": {"Ammo": 1.5}}]}})",
         "template 'Fort': root 'R'.components[0] 'Turret' field 'Ammo': expected an integer, got a number"},
        {R"({"format": "tessel-template", "version": 1, "root": {"name": "R",
            "components": [{"type": "Turret", "fields": {"Target": "Nowhere"}}]}})",
         "template 'Fort': root 'R'.components[0] 'Turret' field 'Target': no object at path 'Nowhere' in the template"},
        {R"({"format": "tessel-template", "version": 1, "root": {"name": "R",
            "components": [{"type": "Turret", "fields": {"Sped": 1}}]}})",
         "template 'Fort': root 'R'.components[0] 'Turret' field 'Sped': no such serialised field"},
        {R"({"format": "tessel-template", "version": 1, "root": {"name": "R",
            "children": [{"name": "C", "components": [{"type": "Nope"}]}]}})",
         "template 'Fort': root 'R'.children[0] 'C'.components[0]: unknown component type 'Nope'"},
        {R"({"format": "tessel-template", "version": 1, "root": {"name": "R",
            "components": [{"type": "Turret", "fields": {"Model": "turret.mesh"}}]}})",
         "template 'Fort': root 'R'.components[0] 'Turret' field 'Model': expected {\"asset\": KEY} or null, got a string"},
        {R"({"format": "tessel-template", "version": 1, "root": {"name": "R", "layer": 40}})",
         "template 'Fort': root 'R'.layer: expected an integer from 0 to 31"},
        {R"({"format": "tessel-template", "version": 1, "root": {"name": "R",
            "components": [{"type": "Turret", "fields": {"Speed": 1e400}}]}})",
         "template 'Fort': field 'root.components[0].fields.Speed': number 1e400 is out of range"},
    };
    for (const Case& c : cases) {
        auto parsed = engine::Template::Parse("Fort", c.Json);
        ASSERT_FALSE(parsed.Ok()) << c.Json;
        EXPECT_EQ(parsed.Error(), c.Message);
    }
    // The loop only parses, so this shows that parsing alone, up to the point of failure, puts
    // nothing in the scene.
    EXPECT_EQ(engine.GetScene().ObjectCount(), 0u) << "a bad template creates nothing";
}

// Builds _depth objects, each the only child of the one before, with a leaf at the bottom, so
// _depth + 1 objects in all. A depth of 1 gives an "n" whose children array holds just "leaf".
std::string NestedTemplate(int _depth) {
    std::string text = R"({"format": "tessel-template", "version": 1, "root": )";
    for (int i = 0; i < _depth; ++i) text += R"({"name": "n", "children": [)";
    text += R"({"name": "leaf"})";
    // Closes one children array and one object for each level opened above. The final brace in the
    // return closes the document.
    for (int i = 0; i < _depth; ++i) text += "]}";
    return text + "}";
}

// The parser and instantiation recurse per object: a deep hierarchy must be refused, not overflow.
TEST_F(TemplateTest, ChildrenNestedPastTheLimitAreRefused) {
    auto deep = engine::Template::Parse("Deep", NestedTemplate(2000));
    ASSERT_FALSE(deep.Ok());
    EXPECT_EQ(deep.Error(), "template 'Deep': nested deeper than 512 levels");

    // Depth 200 means 201 nested objects, or 402 levels when JSON arrays and the outer object are
    // counted too, so it stays below 512 either way.
    auto tall = engine::Template::Parse("Tall", NestedTemplate(200));
    ASSERT_TRUE(tall.Ok()) << tall.Error();
    engine::SceneObject* root = tall.Value()->Instantiate(nullptr);
    ASSERT_NE(root, nullptr);
    // 200 nested objects and the leaf.
    EXPECT_EQ(engine.GetScene().ObjectCount(), 201u);
}

// Has neither the component macro nor a DescribeType, unlike Turret, so Clone has no description
// to copy it by.
class Unregistered : public engine::Behaviour {};

TEST_F(TemplateTest, CloningAnUnregisteredComponentIsRefusedAndLeavesNothing) {
    auto* object = engine::SceneObject::Create("X");
    object->AddComponent<Unregistered>();
    EXPECT_THROW(engine::Clone(*object), engine::PreconditionError);

    // Refused part-way: the root and a first child are copied before the bad grandchild.
    auto* root = engine::SceneObject::Create("Root");
    // Root and First carry Turrets so that a wake-up in a half-made copy would show in awakeOrder.
    root->AddComponent<Turret>();
    engine::SceneObject::Create("First", root->GetTransform())->AddComponent<Turret>();
    auto* second = engine::SceneObject::Create("Second", root->GetTransform());
    engine::SceneObject::Create("Bad", second->GetTransform())->AddComponent<Unregistered>();
    // Taken after the originals are built, so any object left over from a refused copy changes the
    // count or the list of roots.
    const size_t objects = engine.GetScene().ObjectCount();
    const auto roots = engine.GetScene().Roots();
    // Drops names recorded while the originals were built, so the final check sees only the
    // copies.
    awakeOrder.clear();
    EXPECT_THROW(engine::Clone(*root), engine::PreconditionError);
    // Clones under an existing parent, where a leftover would be a third child of Root and not a
    // new root. The child count below checks for that.
    EXPECT_THROW(engine::Clone(*second, root->GetTransform()), engine::PreconditionError);
    EXPECT_EQ(engine.GetScene().ObjectCount(), objects);
    EXPECT_EQ(engine.GetScene().Roots(), roots);
    EXPECT_EQ(root->GetTransform()->GetChildCount(), 2u);
    EXPECT_TRUE(awakeOrder.empty()) << "nothing of a failed copy is awoken";
    // Steps the engine once after the refusals, with the original objects still in the scene.
    engine.Step();
}

} // namespace
