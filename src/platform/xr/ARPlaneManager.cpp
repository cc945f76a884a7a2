/*
 * Turns sensor visibility of known world planes into reported, growing trackables. Each step
 * samples a grid of cells over every wanted plane that faces the device, counts the frames each
 * cell was seen in, and builds a boundary from the finished cells by convex hull and clipping. The
 * detections list carries this progress between steps and is emptied by a session reset. Changes
 * are gathered during the step and raised as one event at its end.
 */
#include "platform/xr/ARPlaneManager.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"
#include "platform/xr/ARSessionOrigin.h"
#include "platform/xr/detail/SessionReset.h"
#include "platform/xr/detail/XRSupport.h"

namespace xr {
namespace {

constexpr float CellSize = 0.1f;       // metres
// The cells need not touch each other; together they cover 0.04 square metres.
constexpr size_t CellsToAdd = 4;       // observed cells before a plane is reported
constexpr uint8_t FramesToObserve = ARPlaneManager::FramesToObserve;

// Twice the signed area of the triangle: positive when _b lies left of the line from _o to _a,
// zero when all three are in line. (0,0), (1,0), (0,1) gives 1.
float Cross(const glm::vec2& _o, const glm::vec2& _a, const glm::vec2& _b) {
    return (_a.x - _o.x) * (_b.y - _o.y) - (_a.y - _o.y) * (_b.x - _o.x);
}

// Counter-clockwise (seen from +Y, x right and z up) convex hull, no collinear points.
std::vector<glm::vec2> ConvexHull(std::vector<glm::vec2> _points) {
    // Both chain passes below need this order, and it puts equal points side by side so that
    // unique can drop them.
    std::sort(_points.begin(), _points.end(),
              [](const glm::vec2& _a, const glm::vec2& _b) { return _a.x < _b.x || (_a.x == _b.x && _a.y < _b.y); });
    _points.erase(std::unique(_points.begin(), _points.end()), _points.end());
    // Too few points for a polygon come back as they are, so a result can be empty, a point or a
    // segment.
    if (_points.size() < 3) return _points;
    std::vector<glm::vec2> hull(2 * _points.size());
    size_t k = 0;
    // Lower chain, left to right: a point that makes no left turn is popped before the next is
    // added.
    for (size_t i = 0; i < _points.size(); ++i) {
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], _points[i]) <= 0.f) --k;
        hull[k++] = _points[i];
    }
    // Upper chain, right to left. The limit k + 1 stops the popping from eating into the finished
    // lower chain.
    for (size_t i = _points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && Cross(hull[k - 2], hull[k - 1], _points[i]) <= 0.f) --k;
        hull[k++] = _points[i];
    }
    // The upper chain ends on the starting point again, so the last entry is dropped.
    hull.resize(k - 1);
    return hull;
}

// The part of the convex polygon _subject inside the convex counter-clockwise polygon _clip.
std::vector<glm::vec2> Clip(std::vector<glm::vec2> _subject, const std::vector<glm::vec2>& _clip) {
    // Cuts by one edge of _clip at a time, each pass working on what the previous one left.
    for (size_t i = 0; i < _clip.size() && !_subject.empty(); ++i) {
        const glm::vec2 a = _clip[i], b = _clip[(i + 1) % _clip.size()];
        std::vector<glm::vec2> kept;
        for (size_t j = 0; j < _subject.size(); ++j) {
            const glm::vec2 p = _subject[j], q = _subject[(j + 1) % _subject.size()];
            const float dp = Cross(a, b, p), dq = Cross(a, b, q);
            if (dp >= 0.f) kept.push_back(p);
            // The edge p-q crosses the clip line here. With dp = 1 and dq = -3 the new point lies
            // 1/4 of the way from p to q; the signs differ, so the divisor cannot be zero.
            if ((dp >= 0.f) != (dq >= 0.f)) kept.push_back(p + (q - p) * (dp / (dp - dq)));
        }
        _subject = std::move(kept);
    }
    // Clipping leaves duplicates where a vertex lies on an edge; the hull drops them.
    return ConvexHull(std::move(_subject));
}

// Points on an edge count as inside. An empty polygon would accept everything; Step skips polygons
// with fewer than 3 points beforehand.
bool InsidePolygon(const std::vector<glm::vec2>& _polygon, const glm::vec2& _p) {
    for (size_t i = 0; i < _polygon.size(); ++i)
        if (Cross(_polygon[i], _polygon[(i + 1) % _polygon.size()], _p) < 0.f) return false;
    return true;
}

// Every alignment other than Vertical is matched against the Horizontal mode.
bool Wanted(PlaneDetectionMode _mode, PlaneAlignment _alignment) {
    return _alignment == PlaneAlignment::Vertical ? Detects(_mode, PlaneDetectionMode::Vertical)
                                                  : Detects(_mode, PlaneDetectionMode::Horizontal);
}

glm::vec3 NormalOf(const WorldPlane& _plane) { return _plane.Pose.Rotation * glm::vec3(0.f, 1.f, 0.f); }

} // namespace

// What is known of one world plane: the cells seen so far and, once reported, its trackable.
struct ARPlaneManager::Detection {
    std::string PlaneId;
    glm::vec2 GridOrigin{0.f};
    int Columns = 0, Rows = 0;
    std::vector<uint8_t> Seen;  // frames each cell was seen in, up to FramesToObserve (= observed);
                                // cells whose centre is outside the polygon never count
    size_t SeenCount = 0;       // observed cells
    TrackableId Id;
    engine::Ref<ARPlane> Plane;
    // Stays true after the app destroys the trackable, which keeps Step from reporting the same
    // plane again before a reset.
    bool Reported = false;
};

void ARPlaneManager::DescribeType(engine::TypeBuilder<ARPlaneManager>& _type) {
    _type.Field("RequestedDetectionMode", &ARPlaneManager::requestedDetectionMode);
}

ARPlaneManager::ARPlaneManager() = default;
ARPlaneManager::~ARPlaneManager() = default;

XRPlaneSubsystem* ARPlaneManager::GetSubsystem() const {
    return subsystem.Get();
}

// Leaves out planes still being observed and those whose trackable is gone.
std::vector<ARPlane*> ARPlaneManager::GetTrackables() const {
    std::vector<ARPlane*> planes;
    for (const auto& d : detections)
        if (d->Reported && d->Plane) planes.push_back(d->Plane.Get());
    return planes;
}

ARPlane* ARPlaneManager::GetPlane(TrackableId _id) const {
    for (const auto& d : detections)
        if (d->Reported && d->Id == _id) return d->Plane.Get();
    return nullptr;
}

void ARPlaneManager::Awake() {
    if (detail::ProfileSupports(capability::Planes)) subsystem.Create();
    // Registered from Awake to OnDestroy, not per enabling, so a reset also clears the planes of a
    // disabled manager.
    resetHandler = detail::AddSessionResetHandler([this] { RemoveAll(); });
}

void ARPlaneManager::OnEnable() {
    XRPlaneSubsystem* s = GetSubsystem();
    if (!s) return;
    s->Start();
    // A non-zero id means a step is already registered; a second one would count each frame twice.
    if (stepId == 0) stepId = XRSimulation::Current().AddStep(XRSimulation::StepOrder::Manager, [this] { Step(); });
}

void ARPlaneManager::OnDisable() {
    detail::RemoveStep(stepId);
    if (XRPlaneSubsystem* s = GetSubsystem()) s->Stop();
}

void ARPlaneManager::OnDestroy() {
    detail::RemoveStep(stepId);
    detail::RemoveSessionResetHandler(resetHandler);
    subsystem.Destroy();
}

void ARPlaneManager::RemoveAll() {
    ARPlanesChangedEventArgs args;
    for (const auto& d : detections)
        if (d->Reported && d->Plane) args.removed.push_back(d->Plane.Get());
    // Cleared before the event, so a listener asking GetTrackables no longer finds the removed
    // planes. Progress on planes not yet reported is lost too.
    detections.clear();
    if (args.removed.empty()) return;
    planesChanged.Raise(args);
    // Only after the event, since listeners receive pointers to these planes.
    for (ARPlane* plane : args.removed)
        if (engine::SceneObject* object = plane->GetSceneObject()) engine::Destroy(object);
}

void ARPlaneManager::Step() {
    XRPlaneSubsystem* s = GetSubsystem();
    if (!s || !s->IsRunning()) return;
    ARSessionOrigin* origin = GetComponent<ARSessionOrigin>();
    if (!origin) {
        // The exchange sets the flag as it reads it, so the warning comes once and not at each
        // step.
        if (!std::exchange(missingOriginLogged, true))
            engine::Log::Warning("ARPlaneManager on '" + GetSceneObject()->GetName() +
                                 "': no ARSessionOrigin on the object, nothing is detected");
        return;
    }
    if (!detail::SessionLetsTrackablesUpdate(true)) return;
    XRSimulation& simulation = XRSimulation::Current();
    const SimulatedWorld& world = simulation.GetWorld();
    const glm::vec3 device = simulation.GetDevicePose().Position;
    const SensorDepth* view = nullptr;  // drawn when a plane is first looked for in this step

    ARPlanesChangedEventArgs args;
    for (const WorldPlane& plane : world.Planes) {
        if (!Wanted(requestedDetectionMode, plane.Alignment) || plane.Polygon.size() < 3) continue;
        // Seen from its front side only.
        if (glm::dot(device - plane.Pose.Position, NormalOf(plane)) <= 0.f) continue;
        if (!view) view = &simulation.GetSensorDepth();

        auto found = std::find_if(detections.begin(), detections.end(),
                                  [&](const auto& _d) { return _d->PlaneId == plane.Id; });
        if (found == detections.end()) {
            auto d = std::make_unique<Detection>();
            d->PlaneId = plane.Id;
            glm::vec2 lo = plane.Polygon.front(), hi = lo;
            for (const glm::vec2& p : plane.Polygon) {
                lo = glm::min(lo, p);
                hi = glm::max(hi, p);
            }
            d->GridOrigin = lo;
            // The small subtraction absorbs rounding: 3.00001 cells still gives 3, while 2.5 gives
            // 3. At least one cell is kept for a side of no length.
            d->Columns = std::max(1, int(std::ceil((hi.x - lo.x) / CellSize - 1e-4f)));
            d->Rows = std::max(1, int(std::ceil((hi.y - lo.y) / CellSize - 1e-4f)));
            d->Seen.assign(size_t(d->Columns) * size_t(d->Rows), 0);
            detections.push_back(std::move(d));
            // push_back may have moved the storage, so the iterator is taken anew.
            found = detections.end() - 1;
        }
        Detection& d = **found;
        if (d.Reported && !d.Plane) continue;  // its trackable was destroyed by the app: no longer tracked

        size_t newlySeen = 0;
        for (int row = 0; row < d.Rows; ++row)
            for (int column = 0; column < d.Columns; ++column) {
                uint8_t& seen = d.Seen[size_t(row) * size_t(d.Columns) + size_t(column)];
                if (seen >= FramesToObserve) continue;
                // Column 2, row 0 has its centre 0.25 m and 0.05 m from the grid's origin.
                const glm::vec2 centre = d.GridOrigin + (glm::vec2(column, row) + 0.5f) * CellSize;
                if (!InsidePolygon(plane.Polygon, centre)) continue;
                const glm::vec3 point = plane.Pose.Position + plane.Pose.Rotation * glm::vec3(centre.x, 0.f, centre.y);
                if (!view->Sees(point)) continue;
                // Counts are not reset when a cell goes out of view, so the frames need not follow
                // one another. A cell is new only in the step that completes its count.
                if (++seen == FramesToObserve) ++newlySeen;
            }
        // Without a newly completed cell the boundary cannot change, so the hull work is skipped.
        if (newlySeen == 0) continue;
        d.SeenCount += newlySeen;
        if (d.SeenCount < CellsToAdd) continue;

        std::vector<glm::vec2> corners;
        for (int row = 0; row < d.Rows; ++row)
            for (int column = 0; column < d.Columns; ++column) {
                if (d.Seen[size_t(row) * size_t(d.Columns) + size_t(column)] < FramesToObserve) continue;
                const glm::vec2 low = d.GridOrigin + glm::vec2(column, row) * CellSize;
                // Cell corners, not centres, let the hull reach the outer edges of the seen cells.
                corners.insert(corners.end(), {low, low + glm::vec2(CellSize, 0.f), low + glm::vec2(CellSize),
                                               low + glm::vec2(0.f, CellSize)});
            }
        // Cells at the rim stick out past the real polygon, so the hull is cut back to it.
        std::vector<glm::vec2> boundary = Clip(ConvexHull(std::move(corners)), plane.Polygon);

        if (!d.Reported) {
            d.Id = detail::NextTrackableId(detail::TrackableKind::Plane);
            engine::Transform* parent = origin->TrackablesParent ? origin->TrackablesParent.Get() : origin->GetTransform();
            ARPlane* created = detail::CreateTrackableObject<ARPlane>(planePrefab, parent, "ARPlane " + d.Id.ToString());
            d.Plane = engine::Ref<ARPlane>(created);
            d.Reported = true;
            // The detection keeps the session-space pose, while the transform below gets the
            // world-space one.
            created->SetDetection(d.Id, TrackingState::Tracking, plane.Pose);
            created->SetShape(plane.Alignment, std::move(boundary));
            const Pose pose = origin->SessionToWorld(plane.Pose);
            created->GetTransform()->SetPositionAndRotation(pose.Position, pose.Rotation);
            args.added.push_back(created);
        } else if (boundary != d.Plane->GetBoundary()) {
            // Reached only when the outline differs: a new cell inside the existing hull raises no
            // update.
            ARPlane* tracked = d.Plane.Get();
            tracked->SetDetection(d.Id, TrackingState::Tracking, plane.Pose);
            tracked->SetShape(plane.Alignment, std::move(boundary));
            // A disabled plane still gets its new data, but its object is not moved.
            if (tracked->IsEnabled()) {
                const Pose pose = origin->SessionToWorld(plane.Pose);
                tracked->GetTransform()->SetPositionAndRotation(pose.Position, pose.Rotation);
            }
            args.updated.push_back(tracked);
        }
    }
    // Raised after the loop, so listeners cannot disturb the detections while they are being
    // walked.
    if (!args.added.empty() || !args.updated.empty()) planesChanged.Raise(args);
}

} // namespace xr
