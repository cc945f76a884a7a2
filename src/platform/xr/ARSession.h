#pragma once
// xr::ARSession: the AR session component. One per app; the process-wide state and its
// change event are static, as apps read them without a reference to the component.
// Awake checks availability (None -> CheckingAvailability -> Ready, or Unsupported when the
// profile has no "ar" capability; no subsystem then). While enabled the session runs:
// Ready -> SessionInitializing -> SessionTracking on the next AR frame steps. Disabling
// stops it (back to Ready); Reset() drops every trackable of every manager and starts
// tracking again. Once a session exists in an engine, the world's trackables (planes, the
// point cloud, tracked pictures) update only while it runs.
// Tracking quality: while running, the session looks at the camera images (a few a second,
// while something holds the camera: the background, a camera manager, image tracking) and
// its tracking state is Limited while they have too few features to track by (a dark room,
// a blank wall close up, a covered lens); planes and the point cloud stop updating until it
// recovers. Starting to run asks the current device (if any) for the camera permission
// when it is not granted yet. Main thread only.
#include <cstdint>

#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Event.h"
#include "platform/engine/Ref.h"
#include "platform/xr/XRTypes.h"
#include "platform/xr/XRSubsystem.h"

namespace vision {
struct GrayImage;
}

namespace xr {

enum class ARSessionState : int32_t {
    None = 0,
    Unsupported = 1,
    CheckingAvailability = 2,
    NeedsInstall = 3,
    Installing = 4,
    Ready = 5,
    SessionInitializing = 6,
    SessionTracking = 7,
};

// Why tracking is not full (phone frameworks' names).
enum class NotTrackingReason : int32_t {
    None = 0,
    Initializing = 1,
    InsufficientLight = 3,
    InsufficientFeatures = 4,
};

struct ARSessionStateChangedEventArgs {
    ARSessionState State = ARSessionState::None;
};

class XRSessionSubsystem final : public XRSubsystem {};

class ARSession : public engine::Behaviour {
    TESSEL_COMPONENT(ARSession)
public:
    static ARSessionState GetState() { return state; }
    static engine::Event<ARSessionStateChangedEventArgs> stateChanged;
    // None while not running, Limited while the camera images are too poor, else Tracking.
    static TrackingState GetTrackingState() { return trackingState; }
    static NotTrackingReason GetNotTrackingReason() { return notTrackingReason; }

    // A camera image is judged every this many frames (4 times a second at 60 fps), from an
    // asynchronous read-back where the device has one (it completes in a later frame); a
    // synchronous read-back stalls its frame unless image tracking already read the image.
    static constexpr int QualityInterval = 15;
    // Below this mean brightness (0..255) a poor image counts as too dark rather than blank.
    static constexpr float DarkLuminance = 40.f;
    // Asked for when the session starts running and the device has not granted it yet.
    static constexpr const char* CameraPermission = "android.permission.CAMERA";

    XRSessionSubsystem* GetSubsystem() const;
    void Reset();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    static void SetState(ARSessionState _state);
    static void SetTracking(TrackingState _state, NotTrackingReason _reason);
    void Step();
    void JudgeImage();
    static void Judge(const vision::GrayImage& _image);
    void RequestCamera();
    static ARSessionState state;
    static TrackingState trackingState;
    static NotTrackingReason notTrackingReason;
    int64_t lastJudged = 0;
    bool judging = false;  // an image asked for and not yet come back
    SubsystemSlot<XRSessionSubsystem> subsystem;
    uint64_t stepId = 0;
};

} // namespace xr
