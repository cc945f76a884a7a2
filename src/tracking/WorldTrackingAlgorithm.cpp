/*
 * Creates the AR session at construction and the camera rig in a coroutine started by Initialize,
 * and collects the components of both in one record that GetAlgorithm hands out. BuildRig waits
 * for the rig, takes its components and then runs the callbacks queued by WhenRigReady, even when
 * the rig failed. A shared flag tells the coroutine whether the algorithm still exists after a
 * wait. Dispose switches off the tracking components but leaves the session component as it is.
 */
#include "tracking/WorldTrackingAlgorithm.h"

#include <exception>
#include <string>

#include "content/AssetsLoader.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/Camera.h"
#include "platform/xr/ARCameraBackground.h"
#include "platform/xr/ARCameraManager.h"
#include "platform/xr/ARInputManager.h"
#include "platform/xr/ARRaycastManager.h"
#include "platform/xr/ARSession.h"
#include "platform/xr/ARSessionOrigin.h"
#include "platform/xr/TrackedPoseDriver.h"
#include "platform/xr/gestures/ARGestureInteractor.h"

namespace TesselModule::Runtime::Cores::ARAlgorithm {

namespace {

// An empty reference is passed over, so pausing and disposing also work when the rig was never
// built.
template <class T>
void SetEnabled(const engine::Ref<T>& _component, bool _enabled) {
    if (T* component = _component.Get()) component->SetEnabled(_enabled);
}

} // namespace

WorldTrackingAlgorithm::WorldTrackingAlgorithm() {
    // Not registered with the loaded-content registry: no experience release may remove it.
    engine::SceneObject* session = engine::SceneObject::Create("AR Session");
    componentPart.Session = session->AddComponent<xr::ARSession>();
    componentPart.ARInputManager = session->AddComponent<xr::ARInputManager>();
    if (componentPart.Session->GetSubsystem()) componentPart.Session->Reset();
}

// Tells a BuildRig that is still waiting to end before it touches any member.
WorldTrackingAlgorithm::~WorldTrackingAlgorithm() { *alive = false; }

void WorldTrackingAlgorithm::Initialize() { initialization = BuildRig(); }

engine::Task<> WorldTrackingAlgorithm::BuildRig() {
    // The coroutine keeps its own share of the flag, because the member is gone once the algorithm
    // is destroyed.
    const std::shared_ptr<bool> token = alive;
    engine::Ref<engine::SceneObject> rig;
    bool failed = false;
    try {
        rig = co_await Commom::AssetsLoader::InstanceGameObject("ARSessionOrigin");
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("The camera rig \"ARSessionOrigin\" could not be instantiated: ") + e.what());
        // Keeps the "no instance" message below from being logged on top of this one.
        failed = true;
    }
    if (!*token) co_return;
    if (rig) TakeRig(*rig);
    else if (!failed) engine::Log::Error("The camera rig \"ARSessionOrigin\" could not be instantiated: no instance");
    // A call may ask again while the task is still unfinished: those wait in the list too.
    while (!waitingForRig.empty()) {
        // The batch is moved out first, so a callback can queue another without invalidating the
        // loop over it. With two waiting, the first of which queues a third, one pass runs the two
        // and the next pass runs the third.
        std::vector<std::function<void()>> waiting = std::move(waitingForRig);
        waitingForRig.clear();
        for (auto& then : waiting) {
            then();
            // A callback may have destroyed the algorithm; the rest of the batch is then dropped,
            // and waitingForRig is not read again.
            if (!*token) co_return;
        }
    }
}

void WorldTrackingAlgorithm::TakeRig(engine::SceneObject& _rig) {
    engine::SceneObject* rig = &_rig;
    componentPart.Camera = rig->GetComponentInChildren<render::Camera>();
    componentPart.CameraManager = rig->GetComponentInChildren<xr::ARCameraManager>();
    componentPart.TrackedPoseDriver = rig->GetComponentInChildren<xr::TrackedPoseDriver>();
    componentPart.ARCameraBackground = rig->GetComponentInChildren<xr::ARCameraBackground>();
    componentPart.ARGestureInteractor = rig->GetComponentInChildren<xr::gestures::ARGestureInteractor>();
    componentPart.SessionOrigin = rig->GetComponentInChildren<xr::ARSessionOrigin>();
    // Unlike the parts above, this one is looked for on the rig object itself.
    componentPart.RaycastManager = rig->GetComponent<xr::ARRaycastManager>();
    // From now on the rig's camera draws the view.
    if (engine::SceneObject* uiCamera = engine::SceneObject::FindWithTag("UICamera")) uiCamera->SetActive(false);
}

void WorldTrackingAlgorithm::WhenRigReady(std::function<void()> _then) {
    if (!_then) return;
    // With no load pending the callback runs inside this call, so the caller must have everything
    // it uses ready beforehand.
    if (!initialization.IsValid() || initialization.IsDone()) return _then();
    waitingForRig.push_back(std::move(_then));
}

void WorldTrackingAlgorithm::PauseAlgorithm() { SetEnabled(componentPart.Session, false); }

void WorldTrackingAlgorithm::ResumeAlgorithm() { SetEnabled(componentPart.Session, true); }

void WorldTrackingAlgorithm::Dispose() {
    SetEnabled(componentPart.TrackedPoseDriver, false);
    SetEnabled(componentPart.ARGestureInteractor, false);
    SetEnabled(componentPart.RaycastManager, false);
    SetEnabled(componentPart.ARInputManager, false);
    SetEnabled(componentPart.SessionOrigin, false);
}

bool WorldTrackingAlgorithm::IsSupported() {
    // Looks at the session alone; true does not mean that the rig was built.
    return componentPart.Session && componentPart.Session->GetSubsystem() != nullptr;
}

} // namespace TesselModule::Runtime::Cores::ARAlgorithm
