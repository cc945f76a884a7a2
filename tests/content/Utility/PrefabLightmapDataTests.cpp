/*
 * Small templates are built from JSON text, instantiated in the engine fixture, and judged by two
 * results: the global light map table and the index and scale/offset on the renderers. The
 * fixture's constructor puts three maps in the table before a template is instantiated, so an
 * index written in a template counts from the table's size at that moment, not from zero. The last
 * two tests use the same template route for record fields in general: that they are set, that they
 * are cloned with their references moved to the copy, and that wrong ones are refused with a
 * message naming the exact place.
 */
#include <gtest/gtest.h>

#include "content/Utility/PrefabLightmapData.h"
#include "platform/engine/LightingSettings.h"
#include "platform/engine/Template.h"
#include "support/EngineFixture.h"

namespace {

using TesselModule::Runtime::Cores::Utility::PrefabLightmapData;
using engine::AssetKey;
using engine::LightmapData;

// A single record field next to a list of them, with a default the template may leave alone.
struct Slot {
    // The names given to Field in DescribeRecord are the JSON keys a template uses for this
    // record.
    TESSEL_RECORD(Slot)
    engine::Ref<engine::SceneObject> Target;
    // No template in these tests writes 7, so reading 7 back shows that loading kept the default
    // instead of zeroing the field.
    int Count = 7;
};
void Slot::DescribeRecord(engine::RecordBuilder<Slot>& _record) {
    _record.Field("Target", &Slot::Target).Field("Count", &Slot::Count);
}
// Holds the same record alone and in a list, so one component covers both ways a record can be
// nested in a template's fields.
class SlotHolder : public engine::Component {
    TESSEL_COMPONENT(SlotHolder)
public:
    Slot Single;
    std::vector<Slot> Many;
};
void SlotHolder::DescribeType(engine::TypeBuilder<SlotHolder>& _type) {
    _type.Field("Single", &SlotHolder::Single).Field("Many", &SlotHolder::Many);
}

class PrefabLightmapDataTest : public tessel_test::EngineTest {
protected:
    PrefabLightmapDataTest() {
        // Three maps are present first, which makes the base index 3: a template's LightmapIndex 1
        // must end up as 3 + 1 = 4. With an empty table a missing shift would go unnoticed.
        lighting().SetLightmaps({{{"scene0"}, {"dir0"}}, {{"scene1"}, {"dir1"}}, {{"scene2"}, {"dir2"}}});
    }
    engine::LightingSettings& lighting() { return engine::LightingSettings::Current(); }

    // A light-mapped template: renderers "A" and "B", and the component with _fields.
    engine::SceneObject* Instantiate(const std::string& _fields) {
        // _fields is spliced in as raw JSON, so it must be a complete object, "{}" at the least.
        // "Plain" has no Renderer on purpose, for the test of entries that have none.
        const std::string text = R"({"format": "tessel-template", "version": 1, "root": {"name": "Baked",
            "components": [{"type": "PrefabLightmapData", "fields": )" + _fields + R"(}],
            "children": [{"name": "A", "components": [{"type": "Renderer"}]},
                         {"name": "B", "components": [{"type": "Renderer"}]},
                         {"name": "Plain"}]}})";
        auto parsed = engine::Template::Parse("Baked", text);
        EXPECT_TRUE(parsed) << parsed.Error();
        // A template that does not parse gives null after a recorded, non-fatal failure; a fatal
        // assertion cannot be used in a function that returns a value.
        return parsed ? parsed.Value()->Instantiate() : nullptr;
    }
    // Looks at direct children only and takes the first with that exact name; the result is null
    // when no child has it.
    static engine::Renderer* RendererOf(engine::SceneObject* _root, const char* _child) {
        for (engine::Transform* child : _root->GetTransform()->Children())
            if (child->GetSceneObject()->GetName() == _child) return child->GetSceneObject()->GetComponent<engine::Renderer>();
        return nullptr;
    }

    // The indices run against the order of the entries (A has 1, B has 0), so assigning maps by
    // position would be noticed. B leaves its offset and scale out to show the default.
    const std::string twoMaps = R"({
        "MRendererInfo": [
            {"Renderer": "A", "LightmapIndex": 1, "LightmapOffsetScale": {"x": 0.5, "y": 0.5, "z": 0.25, "w": 0}},
            {"Renderer": "B", "LightmapIndex": 0}],
        "LightmapsColor": [{"asset": "color0"}, {"asset": "color1"}],
        "LightmapsDir": [{"asset": "dir0"}, {"asset": "dir1"}]})";
};

TEST_F(PrefabLightmapDataTest, AnInstanceAppendsItsLightMapsAndPointsItsRenderersAtThem) {
    // Declared without a reference, so this is a copy and keeps the old entries while the table
    // grows.
    const auto before = lighting().GetLightmaps();
    engine::SceneObject* baked = Instantiate(twoMaps);
    ASSERT_NE(baked, nullptr);
    const auto& table = lighting().GetLightmaps();
    // Three maps from the constructor plus the two of the template.
    ASSERT_EQ(table.size(), 5u);
    EXPECT_EQ(std::vector<LightmapData>(table.begin(), table.begin() + 3), before);
    EXPECT_EQ(table[3], (LightmapData{{"color0"}, {"dir0"}}));
    EXPECT_EQ(table[4], (LightmapData{{"color1"}, {"dir1"}}));

    engine::Renderer* a = RendererOf(baked, "A");
    engine::Renderer* b = RendererOf(baked, "B");
    // The template's 1 counted from the old table size: 3 + 1 = 4. B's 0 becomes 3 in the same
    // way.
    EXPECT_EQ(a->LightmapIndex, 4);
    EXPECT_EQ(a->LightmapScaleOffset, glm::vec4(0.5f, 0.5f, 0.25f, 0.f));
    EXPECT_EQ(b->LightmapIndex, 3);
    EXPECT_EQ(b->LightmapScaleOffset, glm::vec4(1.f, 1.f, 0.f, 0.f));  // left out: the record's default

    // A clone is a new instance: its own copy of the maps, and its own renderers.
    engine::SceneObject* copy = engine::Clone(*baked);
    // The clone appends its two maps again, 5 + 2 = 7, and its "A" counts from 5, giving 5 + 1 =
    // 6. The original's renderer must keep 4.
    EXPECT_EQ(lighting().GetLightmaps().size(), 7u);
    EXPECT_EQ(RendererOf(copy, "A")->LightmapIndex, 6);
    EXPECT_EQ(a->LightmapIndex, 4);
}

TEST_F(PrefabLightmapDataTest, NoRendererInfoLeavesTheTableAlone) {
    const auto before = lighting().GetLightmaps();
    // The maps are listed but no renderer uses them, so not even the maps may be appended. The
    // second template leaves all three lists out.
    Instantiate(R"({"MRendererInfo": [], "LightmapsColor": [{"asset": "color0"}], "LightmapsDir": [{"asset": "dir0"}]})");
    Instantiate(R"({})");
    EXPECT_EQ(lighting().GetLightmaps(), before);
}

TEST_F(PrefabLightmapDataTest, EntriesWithoutARendererAreSkipped) {
    engine::SceneObject* baked = Instantiate(R"({
        "MRendererInfo": [{"Renderer": null, "LightmapIndex": 0}, {"Renderer": "Plain", "LightmapIndex": 0},
                          {"Renderer": "B", "LightmapIndex": 1}],
        "LightmapsColor": [{"asset": "color0"}, {"asset": "color1"}],
        "LightmapsDir": [{"asset": "dir0"}]})");
    // The null entry and the one naming "Plain" must not end the loop or fall on another renderer:
    // "A" keeps -1, while "B", listed last, still gets 3 + 1 = 4.
    EXPECT_EQ(RendererOf(baked, "A")->LightmapIndex, -1);
    EXPECT_EQ(RendererOf(baked, "B")->LightmapIndex, 4);
    // A directional map the template lacks is left empty rather than read past the list.
    EXPECT_EQ(lighting().GetLightmaps().back(), (LightmapData{{"color1"}, {}}));
}

TEST_F(PrefabLightmapDataTest, RecordFieldsAreSetAndClonedLikeComponentFields) {
    // Paths start at the component's own object: "Child" is its child and "." the object itself.
    // The second list entry is an empty record, so its fields keep their defaults.
    auto parsed = engine::Template::Parse("Holder", R"({"format": "tessel-template", "version": 1, "root": {"name": "H",
        "components": [{"type": "SlotHolder", "fields": {"Single": {"Target": "Child"},
                                                       "Many": [{"Count": 2, "Target": "."}, {}]}}],
        "children": [{"name": "Child"}]}})");
    ASSERT_TRUE(parsed) << parsed.Error();
    engine::SceneObject* root = parsed.Value()->Instantiate();
    auto* holder = root->GetComponent<SlotHolder>();
    engine::SceneObject* child = root->GetTransform()->Children()[0]->GetSceneObject();
    EXPECT_EQ(holder->Single.Target.Get(), child);
    EXPECT_EQ(holder->Single.Count, 7);  // left out: kept
    ASSERT_EQ(holder->Many.size(), 2u);
    EXPECT_EQ(holder->Many[0].Target.Get(), root);
    EXPECT_EQ(holder->Many[0].Count, 2);
    // An empty record still makes a list element, with a reference that points at nothing.
    EXPECT_TRUE(holder->Many[1].Target.IsNull());

    engine::SceneObject* copy = engine::Clone(*root);
    auto* copied = copy->GetComponent<SlotHolder>();
    // References inside the cloned tree must lead to the copy's own objects; pointing back at the
    // original's child would tie the two instances together.
    EXPECT_EQ(copied->Single.Target.Get(), copy->GetTransform()->Children()[0]->GetSceneObject());
    EXPECT_EQ(copied->Many[0].Target.Get(), copy);
    EXPECT_EQ(copied->Many[0].Count, 2);
}

TEST_F(PrefabLightmapDataTest, RecordFieldsAreCheckedLikeComponentFields) {
    struct Case {
        const char* Fields;
        const char* Message;
    };
    // One broken rule per case: an unknown key, a fraction for an integer, a path that leads
    // nowhere, and a string where a record belongs. The expected text carries the list index and,
    // where there is one, the field.
    const Case cases[] = {
        {R"({"MRendererInfo": [{"Renderer": "A", "Index": 1}]})", "field 'MRendererInfo'[0]: no field 'Index' in record 'RendererInfo'"},
        {R"({"MRendererInfo": [{"LightmapIndex": 1.5}]})", "field 'MRendererInfo'[0].LightmapIndex: expected an integer, got a number"},
        {R"({"MRendererInfo": [{"Renderer": "Gone"}]})", "field 'MRendererInfo'[0].Renderer: no object at path 'Gone'"},
        {R"({"MRendererInfo": ["A"]})", "field 'MRendererInfo'[0]: expected a record, got a string"},
    };
    for (const Case& c : cases) {
        const std::string text = R"({"format": "tessel-template", "version": 1, "root": {"name": "Baked",
            "components": [{"type": "PrefabLightmapData", "fields": )" + std::string(c.Fields) + R"(}],
            "children": [{"name": "A", "components": [{"type": "Renderer"}]}]}})";
        auto parsed = engine::Template::Parse("Baked", text);
        // A case that parses after all ends the test here, before its error text is read.
        ASSERT_FALSE(parsed) << c.Fields;
        // Searched for as a part of the error, so text around the message may change freely.
        EXPECT_NE(parsed.Error().find(c.Message), std::string::npos) << parsed.Error();
    }
}

} // namespace
