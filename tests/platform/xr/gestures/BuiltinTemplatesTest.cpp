// The AR rig, the reticle and the main scene as the app's built-in catalog carries them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/catalog/CatalogTestSupport.h"
#include "platform/device/Device.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/xr/ARSessionOrigin.h"
#include "support/TestPhone.h"

namespace {

// One bit per layer: bits 0 to 30 are set and bit 31 is clear, so a camera with this mask leaves
// out just that layer.
constexpr int AllButWorldLayer = 0x7FFFFFFF;  // the simulated world draws on layer 31

// Loads the built-in catalog on a test phone and makes its entries by key, keeping each instance
// so that TearDown can hand it back to the catalog system.
class BuiltinTemplatesTest : public tessel_test::CatalogTest {
protected:
    void SetUp() override {
        tessel_test::InstallPhone(phone, engine, {}, dir / "phone");
        auto builtin = system.AddLocalCatalog(TESSEL_BUILTIN_CATALOG);
        // A fatal failure here makes GoogleTest skip the test body, while TearDown still runs.
        ASSERT_TRUE(builtin) << builtin.Error();
    }
    void TearDown() override {
        // The instances go while the phone they were made on is still current.
        for (const auto& instance : instances)
            if (instance) system.ReleaseInstance(instance.Get());
        // Anything the releases leave for the next frame runs here, with a current device still in
        // place.
        engine.Step();
        // The phone member is destroyed after TearDown, so the current device must be cleared
        // first or it would point at a dead object.
        device::Device::SetCurrent(nullptr);
    }

    // Waits for the operation and returns the new root, or null once a failure is recorded. It
    // uses EXPECT because the ASSERT macros return without a value, which does not compile in a
    // function that returns one.
    engine::SceneObject* Instantiate(const std::string& _key) {
        auto made = system.InstantiateAsync(_key);
        Wait(made);
        EXPECT_EQ(made.Status(), catalog::OperationStatus::Succeeded) << _key << ": " << made.OperationException();
        // An error in the log fails the test even if the operation succeeded. The scan covers the
        // whole log so far, so in a test that makes two entries an error from the first is
        // reported again under the second key.
        for (const engine::LogEntry& entry : log.Entries())
            EXPECT_NE(entry.Level, engine::LogLevel::Error) << _key << ": " << entry.Text;
        if (made.Status() != catalog::OperationStatus::Succeeded) return nullptr;
        instances.push_back(made.Result());
        return made.Result().Get();
    }
    // Takes a slash-separated path below _root, such as "AR Camera/[AR Camera] Attach", and gives
    // null when nothing is there. _root itself must not be null.
    static engine::SceneObject* Child(engine::SceneObject* _root, std::string_view _path) {
        engine::Transform* found = _root->GetTransform()->Find(_path);
        return found ? found->GetSceneObject() : nullptr;
    }

    std::unique_ptr<device::Device> phone;
    // An instance may be gone before the test ends, hence the check on each reference in TearDown.
    std::vector<engine::Ref<engine::SceneObject>> instances;
};

TEST_F(BuiltinTemplatesTest, TheRigCarriesEveryPartTheTrackingNeeds) {
    engine::SceneObject* rig = Instantiate("ARSessionOrigin");
    ASSERT_NE(rig, nullptr);
    EXPECT_EQ(rig->GetName(), "AR Session Origin");
    // Looked up by type name, so a part can be checked without including its header.
    for (const char* type : {"ARSessionOrigin", "ARRaycastManager"}) EXPECT_NE(rig->GetComponent(type), nullptr) << type;

    engine::SceneObject* camera = Child(rig, "AR Camera");
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetTag(), "MainCamera");
    for (const char* type : {"Camera", "TrackedPoseDriver", "ARCameraManager", "ARCameraBackground", "ARGestureInteractor"})
        EXPECT_NE(camera->GetComponent(type), nullptr) << type;
    auto* view = camera->GetComponent<render::Camera>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->CullingMask, AllButWorldLayer);
    EXPECT_FLOAT_EQ(view->NearClipPlane, 0.05f);
    // Holds while this rig's camera is the one tagged as main; the main scene's camera has another
    // tag and is not picked.
    EXPECT_EQ(render::Camera::GetMain(), view);

    engine::SceneObject* attach = Child(rig, "AR Camera/[AR Camera] Attach");
    ASSERT_NE(attach, nullptr);
    EXPECT_EQ(attach->GetTransform()->GetLocalPosition(), glm::vec3(0.f));

    engine::SceneObject* trackables = Child(rig, "Trackables");
    ASSERT_NE(trackables, nullptr);
    auto* origin = rig->GetComponent<xr::ARSessionOrigin>();
    ASSERT_NE(origin, nullptr);
    // The references inside the template must lead to this instance's own camera and Trackables
    // child, not merely be set.
    EXPECT_EQ(origin->Camera.Get(), view);
    EXPECT_EQ(origin->TrackablesParent.Get(), trackables->GetTransform());
}

TEST_F(BuiltinTemplatesTest, TheReticleHasAFoundAndAFindingFace) {
    EXPECT_EQ(Instantiate("FocusPlacement")->GetName(), "FocusPlacement");
    engine::SceneObject* group = Instantiate("FocusGroup");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetName(), "FocusGroup");
    for (const char* face : {"Found", "Finding"}) {
        // Found starts inactive, so this lookup has to reach inactive children too.
        engine::SceneObject* child = Child(group, face);
        ASSERT_NE(child, nullptr) << face;
        auto* mesh = child->GetComponent<render::MeshRenderer>();
        ASSERT_NE(mesh, nullptr) << face;
        EXPECT_NE(mesh->GetMesh(), nullptr) << face;
    }
    // The search starts out finding.
    EXPECT_FALSE(Child(group, "Found")->IsActiveSelf());
    // Reads each child's own flag, whatever the state of its parents.
    EXPECT_TRUE(Child(group, "Finding")->IsActiveSelf());
}

TEST_F(BuiltinTemplatesTest, TheMainSceneHasTheInterfaceCameraAndALight) {
    engine::SceneObject* scene = Instantiate("MainScene");
    ASSERT_NE(scene, nullptr);
    engine::SceneObject* uiCamera = Child(scene, "UICamera");
    ASSERT_NE(uiCamera, nullptr);
    EXPECT_EQ(uiCamera->GetTag(), "UICamera");
    auto* view = uiCamera->GetComponent<render::Camera>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->ClearFlags, render::CameraClearFlags::SolidColor);
    EXPECT_EQ(view->CullingMask, AllButWorldLayer);
    // No rig is made in this test, so there must be no main camera at all.
    EXPECT_EQ(render::Camera::GetMain(), nullptr);  // only the rig's camera is the main one
    engine::SceneObject* light = Child(scene, "Directional Light");
    ASSERT_NE(light, nullptr);
    EXPECT_NE(light->GetComponent("Light"), nullptr);
}

} // namespace
