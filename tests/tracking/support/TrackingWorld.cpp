/*
 * Builds and takes down the world the tracking tests run in: a temporary folder, settings, a
 * simulated phone, the built-in catalog, the living room and the AR rig. The constructor prepares
 * what must exist before any catalog is added, SetUp brings up the rig, and the tests then move
 * the phone and step frames by hand. Templates come either straight from JSON or through a real
 * catalog package written to the folder. The algorithm factory and the current settings are shared
 * by the whole process, so they are reset around each test.
 */
#include "tracking/support/TrackingWorld.h"

#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include <glm/gtc/quaternion.hpp>

#include "content/AddressableJobs.h"
#include "platform/catalog/CatalogTestSupport.h"
#include "platform/engine/Template.h"
#include "platform/xr/XRSimulation.h"
#include "support/TestPhone.h"
#include "tracking/WorldTrackingAlgorithm.h"

namespace tessel_test {

namespace {

// Two random numbers in the name keep test processes that run side by side out of each other's
// folders.
std::filesystem::path FreshFolder() {
    std::random_device seed;
    auto path = std::filesystem::temp_directory_path() / ("tessel-tracking-" + std::to_string(seed()) + std::to_string(seed()));
    std::filesystem::create_directories(path);
    return path;
}

} // namespace

// dir is initialised first because the cache folders lie inside it. The engine belongs to the base
// class, so its catalog subsystem is ready when catalogs binds to it.
TrackingWorldTest::TrackingWorldTest() : dir(FreshFolder()), catalogs(engine.GetSubsystem<catalog::CatalogSystem>()) {
    settings.Set("AllowLocalContent", "true");
    settings::Settings::SetCurrent(&settings);
    catalogs.SetCacheFolders(dir / "cache/packages", dir / "cache/tmp");
}

// The current settings point at a member of this fixture, so they are cleared before that member
// is destroyed. The error code overload keeps a failed deletion from throwing out of the
// destructor.
TrackingWorldTest::~TrackingWorldTest() {
    GetFactory().ResetForTests();
    settings::Settings::SetCurrent(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

void TrackingWorldTest::SetUp() {
    device::DeviceProfile profile;
    MakePhone(std::move(profile));
    // The factory is a singleton and may still hold algorithms of an earlier test in the same
    // process.
    GetFactory().ResetForTests();

    auto builtin = catalogs.AddLocalCatalog(TESSEL_BUILTIN_CATALOG);
    ASSERT_TRUE(builtin) << builtin.Error();
    ASSERT_TRUE(xr::XRSimulation::Current().LoadWorldFile(TESSEL_LIVING_ROOM_WORLD)) << "the living-room world did not load";

    engine.Step();  // the first frame has no delta
    GetFactory().CreateBaseARAlgorithm();
    ASSERT_NE(GetFactory().baseAlgorithm(), nullptr);
    // CreateBaseARAlgorithm returns before the rig template is instantiated, so SetUp steps until
    // SessionOrigin is filled in; Rig relies on this.
    ASSERT_TRUE(StepUntil([] { return static_cast<bool>(GetFactory().baseAlgorithm()->GetAlgorithm()->SessionOrigin); }))
        << "the rig \"ARSessionOrigin\" never appeared";
}

// Releases from the top down: first the algorithms, then the jobs and their objects, then the
// catalog loads those may have used. The final step gives the engine one more frame after the
// releases.
void TrackingWorldTest::TearDown() {
    GetFactory().ResetForTests();
    auto& jobs = TesselModule::Runtime::Cores::Commom::AddressableJobs::GetInstance();
    jobs.CleanAsyncOpHandles();
    jobs.CleanGameObjects(false);
    for (auto& load : heldLoads)
        if (load.IsValid() && !load.IsReleased()) load.Release();
    heldLoads.clear();
    engine.Step();
}

void TrackingWorldTest::MakePhone(device::DeviceProfile _profile) {
    ConfigureProfile(_profile);
    // Each phone gets its own folder, phone1, then phone2 after a replacement, so a new phone does
    // not start with the old one's files.
    InstallPhone(phone, engine, std::move(_profile), dir / ("phone" + std::to_string(++phones)));
}

void TrackingWorldTest::ReplacePhone(device::DeviceProfile _profile) { MakePhone(std::move(_profile)); }

device::DeviceProfile TrackingWorldTest::CurrentProfile() const { return phone ? phone->GetProfile() : device::DeviceProfile{}; }

TrackingWorldTest::ARComponentPart& TrackingWorldTest::Rig() {
    auto* base = GetFactory().baseAlgorithm();
    // Turns a call made before SetUp built the base algorithm into a clear error instead of a null
    // dereference.
    if (!base) throw engine::PreconditionError("TrackingWorldTest::Rig before the base algorithm exists");
    return *base->GetAlgorithm();
}

void TrackingWorldTest::PointPhone(const glm::vec3& _position, const glm::vec3& _eulerDegrees) {
    xr::XRSimulation::Current().GetMotion().SetPose(_position, _eulerDegrees);
}

void TrackingWorldTest::LookFrom(const glm::vec3& _position, const glm::vec3& _target) {
    xr::XRSimulation::Current().GetMotion().LookAt(_position, _target);
}

const xr::WorldPlane& TrackingWorldTest::FindWorldPlane(std::string_view _id) {
    if (const xr::WorldPlane* plane = xr::XRSimulation::Current().GetWorld().FindPlane(_id)) return *plane;
    throw engine::PreconditionError("the loaded world has no plane '" + std::string(_id) + "'");
}

// Averages the polygon's corners and maps the result through the pose, the second coordinate going
// to local Z. Corners (0,0), (2,0), (2,1), (0,1) sum to (4,2), so the local centre is (1, 0, 0.5).
// An empty polygon gives the pose's position.
glm::vec3 TrackingWorldTest::PlaneCentre(const xr::WorldPlane& _plane) {
    glm::vec2 sum{0.f};
    for (const glm::vec2& corner : _plane.Polygon) sum += corner;
    const glm::vec2 local = _plane.Polygon.empty() ? glm::vec2(0.f) : sum / static_cast<float>(_plane.Polygon.size());
    return _plane.Pose.Position + _plane.Pose.Rotation * glm::vec3(local.x, 0.f, local.y);
}

void TrackingWorldTest::StepFrames(int _count) { engine.StepFrames(_count); }

// Checks before the first step, so a condition that already holds costs no frame, and once more
// after the last. _done can run twice in a frame and should therefore have no side effects.
bool TrackingWorldTest::StepUntil(const std::function<bool()>& _done, int _maxFrames) {
    for (int frame = 0; frame < _maxFrames; ++frame) {
        if (_done()) return true;
        engine.Step();
        // Catalog reads finish on workers; give them a moment between frames.
        if (!_done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return _done();
}

engine::Ref<catalog::TemplateAsset> TrackingWorldTest::MakeTemplate(const std::string& _name, std::string_view _json) {
    auto parsed = engine::Template::Parse(_name, _json);
    EXPECT_TRUE(parsed) << parsed.Error();
    // EXPECT records the failure but does not stop the function, so the null return is needed
    // before the parsed value is used.
    if (!parsed) return {};
    catalog::AssetOrigin origin;
    origin.Key = _name;
    origin.Type = std::string(catalog::TemplateAsset::TypeName);
    origin.Package = "test";
    origin.Path = _name + ".json";
    // Owned through unique_ptr, so the assets keep their addresses when the vector grows and Refs
    // handed out earlier stay good.
    madeTemplates.push_back(std::make_unique<catalog::TemplateAsset>(std::move(origin), std::move(parsed).Value()));
    return engine::Ref<catalog::TemplateAsset>(madeTemplates.back().get());
}

engine::Ref<catalog::TemplateAsset> TrackingWorldTest::LoadTemplate(
    const std::string& _key, const std::vector<std::pair<std::string, std::string>>& _templates) {
    // The counter gives each call its own package name and folder, testcontent1, testcontent2 and
    // so on, so a second call does not overwrite the first.
    const std::string name = "testcontent" + std::to_string(++catalogCount);
    const auto folder = dir / name;
    catalog::CatalogDocument document;
    std::vector<catalog::PackageFile> files;
    for (const auto& [key, json] : _templates) {
        const std::string path = key + ".json";
        files.push_back(catalog::PackageFile::FromText(path, json));
        // The catalog entry and the package file must use the same path: key "Ring" becomes
        // "Ring.json" in both.
        document.Assets.push_back({key, std::string(catalog::TemplateAsset::TypeName), name, path});
    }
    document.Packages = {BuildPackage(folder, name, std::move(files))};
    auto added = catalogs.AddLocalCatalog(WriteCatalog(folder / "catalog.json", document));
    EXPECT_TRUE(added) << added.Error();
    if (!added) return {};
    return LoadTemplate(_key);
}

engine::Ref<catalog::TemplateAsset> TrackingWorldTest::LoadTemplate(const std::string& _key) {
    auto load = catalogs.LoadAssetAsync<catalog::TemplateAsset>(_key);
    // Stored before the wait, so TearDown releases the handle whether the load succeeds, fails or
    // never finishes, and a loaded template stays held until the test ends.
    heldLoads.push_back(load);
    EXPECT_TRUE(StepUntil([&] { return load.IsDone(); })) << "the load of " << _key << " never finished";
    if (load.Status() != catalog::OperationStatus::Succeeded) {
        ADD_FAILURE() << "the load of " << _key << " failed: " << load.OperationException();
        return {};
    }
    return load.Result();
}

} // namespace tessel_test
