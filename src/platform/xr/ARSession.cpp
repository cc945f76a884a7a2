#include "platform/xr/ARSession.h"

#include <algorithm>
#include <vector>

#include "platform/device/Device.h"
#include "platform/engine/Engine.h"
#include "platform/vision/ImageQuality.h"
#include "platform/xr/detail/SessionReset.h"
#include "platform/xr/detail/XRSupport.h"

namespace xr {

ARSessionState ARSession::state = ARSessionState::None;
engine::Event<ARSessionStateChangedEventArgs> ARSession::stateChanged;
TrackingState ARSession::trackingState = TrackingState::None;
NotTrackingReason ARSession::notTrackingReason = NotTrackingReason::None;

namespace detail {
namespace {
struct ResetHandler {
    uint64_t Id;
    std::function<void()> Run;
};
std::vector<ResetHandler>& ResetHandlers() {
    static std::vector<ResetHandler> handlers;
    return handlers;
}
uint64_t nextResetHandlerId = 1;
} // namespace

uint64_t AddSessionResetHandler(std::function<void()> _handler) {
    const uint64_t id = nextResetHandlerId++;
    ResetHandlers().push_back({id, std::move(_handler)});
    return id;
}

void RemoveSessionResetHandler(uint64_t& _id) {
    std::erase_if(ResetHandlers(), [&](const ResetHandler& _h) { return _h.Id == _id; });
    _id = 0;
}

void RunSessionResetHandlers() {
    const std::vector<ResetHandler> snapshot = ResetHandlers();
    for (const ResetHandler& handler : snapshot) {
        const bool alive = std::any_of(ResetHandlers().begin(), ResetHandlers().end(),
                                       [&](const ResetHandler& _h) { return _h.Id == handler.Id; });
        if (alive) handler.Run();
    }
}
} // namespace detail

namespace {

// Marks an engine in which a session existed. The static session state belongs to that
// engine: it starts afresh in a new engine and is cleared (with the event's handlers, which
// are that engine's objects) when the engine goes.
struct SessionEngineMark final : engine::EngineSubsystem {
    explicit SessionEngineMark(engine::Engine&) {}
    ~SessionEngineMark() override;
};

} // namespace

namespace detail {
bool SessionLetsTrackablesUpdate(bool _needsTracking) {
    engine::Engine* current = engine::Engine::TryCurrent();
    if (!current || !current->FindSubsystem<SessionEngineMark>()) return true;
    const ARSessionState state = ARSession::GetState();
    if (state != ARSessionState::SessionInitializing && state != ARSessionState::SessionTracking) return false;
    return !_needsTracking || ARSession::GetTrackingState() != TrackingState::Limited;
}
} // namespace detail

void ARSession::DescribeType(engine::TypeBuilder<ARSession>& _type) { _type.Method("Reset", &ARSession::Reset); }

XRSessionSubsystem* ARSession::GetSubsystem() const {
    return subsystem.Get();
}

void ARSession::SetState(ARSessionState _state) {
    if (state == _state) return;
    state = _state;
    stateChanged.Raise(ARSessionStateChangedEventArgs{_state});
}

void ARSession::SetTracking(TrackingState _state, NotTrackingReason _reason) {
    trackingState = _state;
    notTrackingReason = _reason;
}

void ARSession::Awake() {
    engine::Engine& current = engine::Engine::Current();
    if (!current.FindSubsystem<SessionEngineMark>()) {
        state = ARSessionState::None;
        SetTracking(TrackingState::None, NotTrackingReason::None);
        current.GetSubsystem<SessionEngineMark>();
    }
    SetState(ARSessionState::CheckingAvailability);
    if (!detail::ProfileSupports(capability::Session)) {
        SetState(ARSessionState::Unsupported);
        return;
    }
    subsystem.Create();
    SetState(ARSessionState::Ready);
}

void ARSession::OnEnable() {
    XRSessionSubsystem* s = GetSubsystem();
    if (!s) return;
    s->Start();
    RequestCamera();
    if (stepId == 0) stepId = XRSimulation::Current().AddStep(XRSimulation::StepOrder::Session, [this] { Step(); });
}

// A phone's AR framework asks for the camera when its session starts; the device's answer
// (its profile, or what a test or tour set) decides. Bare tests run without a device.
void ARSession::RequestCamera() {
    device::Device* phone = device::Device::Current();
    if (!phone) return;
    device::Permissions& permissions = phone->GetPermissions();
    if (!permissions.HasUserAuthorizedPermission(CameraPermission))
        permissions.RequestUserPermission(CameraPermission);
}

void ARSession::OnDisable() {
    detail::RemoveStep(stepId);
    if (XRSessionSubsystem* s = GetSubsystem()) {
        s->Stop();
        SetTracking(TrackingState::None, NotTrackingReason::None);
        SetState(ARSessionState::Ready);
    }
}

void ARSession::OnDestroy() {
    detail::RemoveStep(stepId);
    subsystem.Destroy();
    // No session any more. Silent: this also runs while the engine tears the scene down.
    state = ARSessionState::None;
    SetTracking(TrackingState::None, NotTrackingReason::None);
}

void ARSession::Reset() {
    detail::RunSessionResetHandlers();
    XRSessionSubsystem* s = GetSubsystem();
    if (s && s->IsRunning() && state == ARSessionState::SessionTracking) SetState(ARSessionState::SessionInitializing);
}

void ARSession::Step() {
    XRSessionSubsystem* s = GetSubsystem();
    if (!s || !s->IsRunning()) return;
    if (state == ARSessionState::Ready) SetState(ARSessionState::SessionInitializing);
    else if (state == ARSessionState::SessionInitializing) SetState(ARSessionState::SessionTracking);
    JudgeImage();
    // Until the first camera image has been judged the session is still initialising: a dark
    // room must not track for the frames its first image takes to come back.
    const bool firstImagePending = judging && lastJudged == 0;
    if (state == ARSessionState::SessionInitializing || firstImagePending)
        SetTracking(TrackingState::Limited, NotTrackingReason::Initializing);
    else if (trackingState != TrackingState::Limited || notTrackingReason == NotTrackingReason::Initializing)
        SetTracking(TrackingState::Tracking, NotTrackingReason::None);
}

// Judged a few times a second, not every frame, from the images the camera delivers while
// something shows or reads them (the camera background, a camera manager, image tracking):
// the session does not keep the sensor drawing on its own, which would cost every frame of
// apps and tests that never look at the camera. The read-back is shared with image
// tracking when it runs; alone it is the expensive part (docs/xr.md), the corner count is not,
// so it is asked for asynchronously where the device can. Without camera images (nothing
// holds the camera, no graphics device) the quality is not known and tracking stays as it is.
void ARSession::JudgeImage() {
    if (state != ARSessionState::SessionTracking) return;
    CameraImageSource& source = XRSimulation::Current().GetCameraSource();
    if (lastJudged != 0 && engine::Engine::Current().GetClock().FrameCount() - lastJudged < QualityInterval) return;
    if (judging) return;
    // The image may come back in a later frame (an asynchronous read-back): it is judged then,
    // if the session is still tracking and this component still there.
    judging = true;
    engine::Ref<ARSession> self = this;
    source.RequestLatest(lastJudged, [self](std::optional<CameraFrame> _frame) {
        ARSession* session = self.Get();
        if (!session) return;
        session->judging = false;
        if (!_frame || !_frame->Image) return;
        session->lastJudged = _frame->Frame;
        if (state == ARSessionState::SessionTracking) Judge(*_frame->Image);
    });
}

void ARSession::Judge(const vision::GrayImage& _image) {
    if (vision::ImageQuality::IsTrackable(_image)) {
        SetTracking(TrackingState::Tracking, NotTrackingReason::None);
        return;
    }
    double sum = 0.0;
    for (uint8_t p : _image.Pixels) sum += p;
    const double mean = _image.Pixels.empty() ? 0.0 : sum / double(_image.Pixels.size());
    SetTracking(TrackingState::Limited,
                mean < DarkLuminance ? NotTrackingReason::InsufficientLight : NotTrackingReason::InsufficientFeatures);
}

namespace {
SessionEngineMark::~SessionEngineMark() {
    ARSession::stateChanged.Clear();
}
} // namespace

} // namespace xr
