/*
 * Follows each finger as one gesture record in the pending map, from touch-down to release. Begin
 * asks the interactables and stores a record only when at least one admits the tap. OnTouch,
 * Update and OnDisable decide when a gesture is over. End takes the record out of the map and
 * settles isCanceled, and Finish tells the admitted interactables and frees the record.
 */
#include "platform/xr/gestures/ARGestureInteractor.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/Time.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/Camera.h"
#include "platform/ui/PointerInput.h"
#include "platform/xr/gestures/ARBaseGestureInteractable.h"

namespace xr::gestures {

// Admitted holds Refs, not plain pointers, because an interactable may go while the finger is
// still down; Finish tests each one before calling it.
struct ARGestureInteractor::Pending {
    TapGesture Gesture;
    double StartTime = 0.0;
    std::vector<engine::Ref<ARBaseGestureInteractable>> Admitted;
};

namespace {

void LogThrow(const char* _call, const std::exception& _error) {
    engine::Log::Error(std::string("Unhandled exception in xr::gestures::ARGestureInteractor ") + _call + ": " + _error.what());
}

} // namespace

void ARGestureInteractor::DescribeType(engine::TypeBuilder<ARGestureInteractor>& _type) {
    _type.Base<engine::Behaviour>();
}

void ARGestureInteractor::OnEnable() {
    ui::PointerInput::Current().TouchChanged.Add(this, &ARGestureInteractor::OnTouch);
    touchSubscription = 1;
}

void ARGestureInteractor::OnDisable() {
    if (touchSubscription != 0) {
        // The input subsystem outlives the scene, so it is still there while the scene goes.
        if (engine::Engine* current = engine::Engine::TryCurrent())
            if (auto* input = current->FindSubsystem<ui::PointerInput>()) input->TouchChanged.Remove(this, &ARGestureInteractor::OnTouch);
        touchSubscription = 0;
    }
    // Admitted interactables were promised an end: a gesture cut off by disabling is cancelled.
    std::map<int, Pending*> open;
    // The map is emptied before any callback runs, so a callback that leads back into End finds
    // nothing there and no record is finished twice.
    open.swap(pending);
    for (auto& [finger, gesture] : open) {
        gesture->Gesture.isCanceled = true;
        Finish(gesture);
    }
}

void ARGestureInteractor::Update() {
    const double now = engine::Time::GetTime();
    std::vector<int> expired;
    for (const auto& [finger, gesture] : pending)
        if (now - gesture->StartTime > MaxTapSeconds) expired.push_back(finger);
    // The finger ids are gathered first because End erases from the map being walked. A tap begun
    // at 10.0 s is cancelled by the first update later than 10.3 s.
    for (int finger : expired) End(finger, nullptr);
}

void ARGestureInteractor::OnTouch(const ui::Touch& _touch) {
    switch (_touch.Phase) {
    case ui::TouchPhase::Began:
        // A second Began without an Ended cancels the old gesture first; otherwise Begin would
        // overwrite the map's owning pointer and leak the record.
        if (pending.count(_touch.PointerId)) End(_touch.PointerId, nullptr);
        if (!_touch.OverInterface) Begin(_touch);
        break;
    case ui::TouchPhase::Moved: {
        auto it = pending.find(_touch.PointerId);
        if (it == pending.end()) break;
        it->second->Gesture.position = _touch.Position;
        // The limit is inclusive: a move of (12, 16) pixels is exactly 20 and keeps the tap, while
        // (15, 20) is 25 and cancels it.
        if (glm::distance(_touch.Position, it->second->Gesture.startPosition) > SlopPixels) End(_touch.PointerId, nullptr);
        break;
    }
    case ui::TouchPhase::Ended:
        if (pending.count(_touch.PointerId)) End(_touch.PointerId, &_touch.Position);
        break;
    }
}

void ARGestureInteractor::Begin(const ui::Touch& _touch) {
    auto gesture = std::make_unique<Pending>();
    gesture->Gesture.startPosition = gesture->Gesture.position = _touch.Position;
    gesture->Gesture.fingerId = _touch.PointerId;
    gesture->StartTime = engine::Time::GetTime();
    if (auto* camera = GetComponent<render::Camera>()) {
        const render::Ray ray = camera->ScreenPointToRay(_touch.Position);
        if (auto hit = physics::PhysicsWorld::Current().Raycast(ray.Origin, ray.Direction)) gesture->Gesture.targetObject = hit->SceneObject;
    }
    for (ARBaseGestureInteractable* interactable : engine::SceneObject::FindObjectsOfType<ARBaseGestureInteractable>()) {
        if (!interactable->IsActiveAndEnabled()) continue;
        bool admitted = false;
        // An interactable that throws counts as refusing, and the remaining ones are still asked.
        try {
            admitted = interactable->CanStartManipulationForGesture(gesture->Gesture);
        } catch (const std::exception& e) {
            LogThrow("CanStartManipulationForGesture", e);
        }
        if (admitted) gesture->Admitted.emplace_back(interactable);
    }
    // An interactable may have disabled this interactor while being asked.
    if (gesture->Admitted.empty() || !IsActiveAndEnabled()) {
        // This record never reached the map, so OnDisable could not cancel it; those that had
        // already admitted the tap get their cancelled end here.
        if (!gesture->Admitted.empty()) {
            gesture->Gesture.isCanceled = true;
            Finish(gesture.release());
        }
        return;
    }
    // The map now owns the record through a plain pointer, so whatever removes the entry must pass
    // it to Finish.
    pending[_touch.PointerId] = gesture.release();
}

void ARGestureInteractor::End(int _fingerId, const glm::vec2* _endPosition) {
    auto it = pending.find(_fingerId);
    if (it == pending.end()) return;
    Pending* gesture = it->second;
    pending.erase(it);  // callbacks may start new gestures
    TapGesture& tap = gesture->Gesture;
    if (_endPosition) {
        tap.position = *_endPosition;
        // Time and distance are tested again because the release can arrive before Update or a
        // Moved report has noticed the limit being passed.
        const bool quick = engine::Time::GetTime() - gesture->StartTime <= MaxTapSeconds;
        const bool still = glm::distance(tap.position, tap.startPosition) <= SlopPixels;
        tap.isCanceled = !(quick && still);
    } else {
        tap.isCanceled = true;
    }
    Finish(gesture);
}

void ARGestureInteractor::Finish(Pending* _gesture) {
    std::unique_ptr<Pending> owned(_gesture);
    for (const engine::Ref<ARBaseGestureInteractable>& interactable : owned->Admitted) {
        ARBaseGestureInteractable* target = interactable.Get();
        // Interactables that went away or were disabled since admitting the tap are passed over.
        if (!target || !target->IsActiveAndEnabled()) continue;
        try {
            target->OnEndManipulation(owned->Gesture);
        } catch (const std::exception& e) {
            LogThrow("OnEndManipulation", e);
        }
    }
}

} // namespace xr::gestures
