#pragma once
// The shared fixture of the tracking tests: a stepped engine on a simulated phone in the
// living-room world, the built-in catalog registered (so the rig template "ARSessionOrigin"
// instantiates by name), the algorithm factory reset, and the session and rig built by
// CreateBaseARAlgorithm (SetUp steps until the rig is filled in).
//
// Profile changes that must hold before the rig exists (capabilities, screen size) go
// into ConfigureProfile of a derived fixture; ReplacePhone swaps the phone later on (the
// screen is read live; subsystems are made when managers awake).
// Include as "tracking/support/TrackingWorld.h"; link tessel_tracking_test_support.
// Catalog loads run on workers in real time, so the Step helpers sleep briefly between
// frames while they wait; the frame budget is what ends a wait that never completes.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/catalog/CatalogSystem.h"
#include "platform/catalog/TemplateAsset.h"
#include "platform/device/Device.h"
#include "platform/engine/Ref.h"
#include "platform/settings/Settings.h"
#include "platform/xr/SimulatedWorld.h"
#include "support/EngineFixture.h"
#include "tracking/ARAlgorithmFactory.h"
#include "tracking/ARComponentPart.h"

namespace tessel_test {

class TrackingWorldTest : public EngineTest {
protected:
    using Factory = TesselModule::Runtime::Cores::ARAlgorithm::ARAlgorithmFactory;
    using ARComponentPart = TesselModule::Runtime::Cores::ARAlgorithm::ARComponentPart;

    TrackingWorldTest();
    ~TrackingWorldTest() override;

    void SetUp() override;
    void TearDown() override;

    // Called on the default profile before the phone is made (in SetUp and ReplacePhone).
    virtual void ConfigureProfile(device::DeviceProfile& _profile) { (void)_profile; }
    // A new phone with _profile (screen, capabilities); the old one goes.
    void ReplacePhone(device::DeviceProfile _profile);
    device::DeviceProfile CurrentProfile() const;

    static Factory& GetFactory() { return Factory::GetAlgorithmFactory(); }
    // The rig's components (precondition: SetUp built the rig).
    ARComponentPart& Rig();

    // The simulated phone's pose in session space: position in metres, Euler degrees (Z, X, Y).
    void PointPhone(const glm::vec3& _position, const glm::vec3& _eulerDegrees);
    // The phone at _position looking at _target (world up as up; +Z when looking straight
    // up or down).
    void LookFrom(const glm::vec3& _position, const glm::vec3& _target);
    // A plane of the loaded world by id ("floor", "table", "wall"); PreconditionError when absent.
    static const xr::WorldPlane& FindWorldPlane(std::string_view _id);
    // The centre of a world plane's polygon, in session space.
    static glm::vec3 PlaneCentre(const xr::WorldPlane& _plane);
    void StepFrames(int _count = 1);
    // Steps until _done answers true, at most _maxFrames frames; false when it never did.
    bool StepUntil(const std::function<bool()>& _done, int _maxFrames = 600);
    // Steps until _task finished (at most _maxFrames); true when it did.
    template <class TaskT>
    bool StepUntilDone(const TaskT& _task, int _maxFrames = 600) {
        return StepUntil([&] { return _task.IsDone(); }, _maxFrames);
    }

    // A template made in code from template JSON (docs/formats.md); owned by the fixture.
    engine::Ref<catalog::TemplateAsset> MakeTemplate(const std::string& _name, std::string_view _json);
    // Adds a local catalog holding one package "testcontent" with the given templates
    // (catalog key -> template JSON) and loads _key from it; null when the load failed.
    // Every call writes a new catalog; keys must not repeat across calls of one test.
    engine::Ref<catalog::TemplateAsset> LoadTemplate(const std::string& _key, const std::vector<std::pair<std::string, std::string>>& _templates);
    // A template loaded by key from the registered catalogs (the built-in one included).
    engine::Ref<catalog::TemplateAsset> LoadTemplate(const std::string& _key);

    std::filesystem::path dir;  // private temporary folder of the test
    settings::Settings settings;
    catalog::CatalogSystem& catalogs;
    std::unique_ptr<device::Device> phone;

private:
    void MakePhone(device::DeviceProfile _profile);
    std::vector<std::unique_ptr<catalog::TemplateAsset>> madeTemplates;
    std::vector<catalog::AnyOperationHandle> heldLoads;
    int phones = 0;
    int catalogCount = 0;
};

} // namespace tessel_test
