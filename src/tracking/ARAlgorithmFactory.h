#pragma once
// ARAlgorithmFactory: the process-wide owner of the tracking algorithms, the current
// placement and the current experience's script host (tesselHook). Created on first use,
// never replaced. CreateBaseARAlgorithm builds the session and rig once; each experience's
// InitializeARAlgorithmByARProperty sets up what its configuration asks for, and Dispose
// tears the per-experience parts down. Main thread only.
//
// Test seam: ResetForTests() drops every algorithm and the script host (the engine that
// held their scene objects is gone between tests), first taking the host off a focus
// placement that still lives; the app never calls it. The host is taken off the placement
// likewise before a new experience's host replaces it.
#include <functional>
#include <memory>
#include <string>

#include "platform/catalog/ReferenceImageLibrary.h"
#include "platform/catalog/TemplateAsset.h"
#include "platform/engine/Event.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Task.h"
#include "platform/xr/ARPlaneManager.h"
#include "platform/xr/ARPointCloudManager.h"
#include "platform/xr/PlaneDetectionMode.h"
#include "runtime/ARProperty.h"
#include "scripting/TesselHook.h"
#include "tracking/ARComponentPart.h"
#include "tracking/FocusPlacement.h"
#include "tracking/IARAlgorithm.h"
#include "tracking/IPlacement.h"

namespace TesselModule::Runtime::Cores::ARAlgorithm {

class ImageRecognizeLocal;
class ImageTrackAlgorithm;
class FixedAlgorithm;
class GyroAlgorithm;

class ARAlgorithmFactory {
public:
    static ARAlgorithmFactory& GetAlgorithmFactory();
    ~ARAlgorithmFactory();

    engine::Ref<catalog::TemplateAsset> CloudPointPrefab;
    engine::Ref<catalog::TemplateAsset> PlanePrefab;

    // Null also once the placement's scene object is gone (the release sweep destroys it).
    Interactions::IPlacement* GetPlacement() const { return placementObject ? Placement : nullptr; }

    IARAlgorithm<ARComponentPart>* baseAlgorithm() const { return baseAlgorithm_.get(); }
    IARAlgorithm<ImageRecognizeLocal>* imageRecognizeAlgorithm() const { return imageRecognizeAlgorithm_.get(); }
    IARAlgorithm<ImageTrackAlgorithm>* imageTrackAlgorithm() const { return imageTrackAlgorithm_.get(); }
    IARAlgorithm<xr::ARPlaneManager>* planeDetectorAlgorithm() const { return planeDetectorAlgorithm_.get(); }
    IARAlgorithm<xr::ARPointCloudManager>* pointCloudAlgorithm() const { return pointCloudAlgorithm_.get(); }
    IARAlgorithm<FixedAlgorithm>* fixedAlgorithm() const { return fixedAlgorithm_.get(); }
    IARAlgorithm<GyroAlgorithm>* gyroAlgorithm() const { return gyroAlgorithm_.get(); }

    // The state of every focus placement the factory makes, as the interface hears it (sender:
    // the placement): raised when a search starts and whenever its state changes, until the
    // search ends. The AR page's placement button follows it.
    engine::Event<const void*, const Interactions::FocusMessage&> OnFocusPlacementEvent;

    // The script host of the last experience that had scripts; null before the first.
    std::unique_ptr<Common::TesselHook> tesselHook;

    bool IsSupportedAR();
    bool IsSupportedPlaneDetect();
    bool IsSupportedPointCloud();
    bool IsSupportedImageTrack();

    void CreateBaseARAlgorithm();
    void CreateImageRecognizeLocalAlgorithm(std::function<void(std::string)> _onTracked,
                                            engine::Ref<catalog::ReferenceImageLibrary> _imageLibrary);
    // Fails with the error of a failed step (engine::ArgumentOutOfRangeError for an unknown mode).
    engine::Task<> InitializeARAlgorithmByARProperty(Commom::ARProperty _arProperty,
                                                     engine::Ref<catalog::TemplateAsset> _arExperience);
    engine::Task<> InvokeImageTracking(Commom::ARProperty _arProperty, engine::Ref<catalog::TemplateAsset> _arExperience);
    void InvokeSLAMModule(const Commom::ARProperty& _arProperty, engine::Ref<catalog::TemplateAsset> _arExperience);
    void InvokeFixedAlgorithm(engine::Ref<catalog::TemplateAsset> _arExperience);
    void InvokeGyroAlgorithm(engine::Ref<catalog::TemplateAsset> _arExperience);
    void AdditionPlaneDetection(xr::PlaneDetectionMode _detectionMode);
    void AdditionPointCloud();
    void ResumeImageTrackARAlgorithm();
    void PauseCameraBackground();
    void ResumeCmaeraBackground();
    void OnUpdate();
    void Dispose();

    void ResetForTests();

private:
    ARAlgorithmFactory() = default;
    ARComponentPart* Parts() const;  // the base algorithm's components; NullReferenceError without
    // Takes the host off the live focus placement, before the host is disposed or replaced.
    void DisconnectHook();

    Interactions::IPlacement* Placement = nullptr;  // a FocusPlacement component, or null
    engine::Ref<engine::Object> placementObject;    // the same component: tells whether it still lives
    std::unique_ptr<IARAlgorithm<ARComponentPart>> baseAlgorithm_;
    std::unique_ptr<IARAlgorithm<ImageRecognizeLocal>> imageRecognizeAlgorithm_;
    std::unique_ptr<IARAlgorithm<ImageTrackAlgorithm>> imageTrackAlgorithm_;
    engine::Ref<catalog::ReferenceImageLibrary> imageTrackLibrary;  // the load the release gives back
    std::unique_ptr<IARAlgorithm<xr::ARPlaneManager>> planeDetectorAlgorithm_;
    std::unique_ptr<IARAlgorithm<xr::ARPointCloudManager>> pointCloudAlgorithm_;
    std::unique_ptr<IARAlgorithm<FixedAlgorithm>> fixedAlgorithm_;
    std::unique_ptr<IARAlgorithm<GyroAlgorithm>> gyroAlgorithm_;
};

} // namespace TesselModule::Runtime::Cores::ARAlgorithm
