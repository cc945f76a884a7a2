// The castle sample's script module as tessel-pack compiled it into the packed samples:
// it loads into a domain and its entry points run as the host calls them.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/catalog/CatalogDocument.h"
#include "platform/catalog/PackageArchive.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Template.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/ParticleSystem.h"
#include "platform/script/ManagedObject.h"
#include "platform/script/ScriptDomain.h"
#include "platform/script/UpdateThunk.h"
#include "platform/ui/PointerInput.h"
#include "scripting/AddGetComponent.h"
#include "support/EngineFixture.h"

namespace tessel_test {
namespace {

namespace fs = std::filesystem;

// The bytes of the asset _key of type _type in the packed castle experience.
std::vector<std::byte> CastleAsset(const char* _key, const char* _type) {
    const fs::path folder = fs::path(TESSEL_SAMPLES_CONTENT) / "experiences/castle/android";
    std::ifstream in(folder / "catalog.json", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto document = catalog::CatalogDocument::Parse(text, "catalog.json");
    EXPECT_TRUE(document) << document.Error();
    if (!document) return {};
    const catalog::AssetEntry* asset = document->FindAsset(_key, _type);
    EXPECT_NE(asset, nullptr) << "the castle package holds no " << _type << " " << _key;
    if (!asset) return {};
    auto archive = catalog::PackageArchive::Open(folder / document->Packages[0].Url);
    EXPECT_TRUE(archive) << archive.Error();
    if (!archive) return {};
    auto bytes = archive->Read(asset->Path);
    EXPECT_TRUE(bytes) << bytes.Error();
    if (!bytes) return {};
    const auto* data = reinterpret_cast<const std::byte*>(bytes->data());
    return {data, data + bytes->size()};
}

std::vector<std::byte> CastleModule() { return CastleAsset("Castle.Scripts.dll", "text"); }

using CastleSample = EngineTest;

TEST_F(CastleSample, PackedModuleRunsItsEntryPoints) {
    const std::vector<std::byte> image = CastleModule();
    ASSERT_FALSE(image.empty());
    script::ScriptDomain domain("CastleSample");
    domain.LoadAssembly(image, "Castle.Scripts.dll");
    const char* entry = "Castle.Scripts.Main";
    ASSERT_TRUE(domain.HasType(entry));
    domain.InvokeStatic(entry, "OnLoad");
    domain.InvokeStatic(entry, "InitMonoScripts");  // no Keep in the scene: nothing to spin

    const script::ManagedMethod* update = domain.FindMethod(entry, "OnUpdate", 1);
    ASSERT_NE(update, nullptr);
    script::UpdateThunk thunk(*update);  // the host's per-frame path: static void (float)
    thunk(0.25f);
    float delta = 0.5f;
    domain.InvokeStatic(entry, "OnUpdate", {&delta});
    EXPECT_FLOAT_EQ(script::Unbox<float>(domain.InvokeStatic(entry, "ElapsedTime")), 0.75f);
    EXPECT_NE(domain.FindMethod(entry, "OnFocusSlamStateChange", 4), nullptr);
    EXPECT_TRUE(domain.HasType("Castle.Scripts.KeepSpinner"));
}

// A tap event bursts the sparks of the castle's "Sparks" particle system.
TEST_F(CastleSample, ATapEventBurstsTheSparks) {
    const std::vector<std::byte> image = CastleModule();
    ASSERT_FALSE(image.empty());
    TesselModule::Runtime::Cores::Common::AddGetComponent::Install();  // GetComponent, as the host has it
    auto shared = std::make_shared<script::ScriptDomain>("CastleSparks");
    TesselModule::Runtime::Cores::Common::AddGetComponent::RegisterDomain(shared);
    script::ScriptDomain& domain = *shared;
    domain.LoadAssembly(image, "Castle.Scripts.dll");
    auto* sparks = engine::SceneObject::Create("Sparks")->AddComponent<render::ParticleSystem>();
    sparks->PlayOnAwake = false;
    sparks->EmissionRate = 0.f;
    const char* entry = "Castle.Scripts.Main";
    domain.InvokeStatic(entry, "OnEvent", {domain.NewString("{\"type\":\"scroll\"}")});
    EXPECT_EQ(sparks->ParticleCount(), 0u);
    domain.InvokeStatic(entry, "OnEvent", {domain.NewString("{\"type\":\"tap\"}")});
    EXPECT_EQ(sparks->ParticleCount(), 40u);
    EXPECT_EQ(script::ToStdString(domain.InvokeStatic(entry, "TakeLog")), "sparks");
}

// The packed castle as its template builds it: a touch whose ray hits the keep reaches the
// keep's script component as OnMouseDown and bursts the sparks; a touch beside it does not.
TEST_F(CastleSample, ATouchOnTheKeepBurstsTheSparks) {
    const std::vector<std::byte> image = CastleModule();
    const std::vector<std::byte> json = CastleAsset("castle", "template");
    ASSERT_FALSE(image.empty());
    ASSERT_FALSE(json.empty());
    TesselModule::Runtime::Cores::Common::AddGetComponent::Install();
    auto shared = std::make_shared<script::ScriptDomain>("CastleTouch");
    TesselModule::Runtime::Cores::Common::AddGetComponent::RegisterDomain(shared);
    script::ScriptDomain& domain = *shared;
    domain.LoadAssembly(image, "Castle.Scripts.dll");
    auto parsed = engine::Template::Parse("castle", {reinterpret_cast<const char*>(json.data()), json.size()});
    ASSERT_TRUE(parsed) << parsed.Error();
    ASSERT_NE(parsed.Value()->Instantiate(), nullptr);
    engine::SceneObject* keep = engine::SceneObject::Find("Keep");
    ASSERT_NE(keep, nullptr);
    engine::SceneObject* cameraObject = engine::SceneObject::Create("Main Camera");
    cameraObject->SetTag("MainCamera");
    cameraObject->AddComponent<render::Camera>();
    cameraObject->GetTransform()->SetPosition(keep->GetTransform()->GetPosition() + glm::vec3(0.f, 0.f, -1.f));
    cameraObject->GetTransform()->LookAt(keep->GetTransform()->GetPosition());
    domain.InvokeStatic("Castle.Scripts.Main", "InitMonoScripts");  // the keep's spinner
    engine.Step();
    auto* sparks = engine::SceneObject::Find("Sparks")->GetComponent<render::ParticleSystem>();
    ASSERT_NE(sparks, nullptr);
    ASSERT_EQ(sparks->ParticleCount(), 0u);

    ui::PointerInput& input = ui::PointerInput::Current();
    input.Click({20.f, 20.f});  // the corner's ray passes beside the castle
    engine.Step();
    EXPECT_EQ(sparks->ParticleCount(), 0u);
    input.Click({540.f, 1200.f});  // the default phone's screen centre, on the keep
    EXPECT_EQ(sparks->ParticleCount(), 40u);
}

} // namespace
} // namespace tessel_test
