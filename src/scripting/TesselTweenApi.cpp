// The script API's tweens on src/platform/tween (rotation the shortest way, positions
// without snapping); the script's completion is called when the tween ends.
#include "platform/engine/Errors.h"
#include "platform/engine/Transform.h"
#include "platform/script/ObjectHandles.h"
#include "platform/script/ValueTypes.h"
#include "platform/tween/Tweens.h"
#include "scripting/ApiMarshal.h"
#include "scripting/ScriptCallback.h"

namespace TesselModule::Runtime::Cores::API {
namespace {

using detail::Guarded;

using TransformTween = tween::TweenHandle (*)(engine::Transform&, const glm::vec3&, double);

// Carries both script calls: the tween function arrives as a pointer, so resolving the id,
// converting the target and attaching the completion are written once. An id that no longer
// resolves to a transform throws before any tween is started.
void Animate(TransformTween _tween, int32_t _transformId, const script::Vector3* _targetValue, float _duration,
             MonoObject* _completed) {
    Guarded([&] {
        auto* transform = script::ObjectHandles::ResolveAs<engine::Transform>(_transformId);
        if (!transform) throw engine::NullReferenceError("Tessel: the transform was destroyed or never existed");
        tween::TweenHandle handle = _tween(*transform, script::ToGlm(*_targetValue), _duration);
        // Runs after this call has returned, so the lambda holds the ScriptCallback made here
        // instead of the raw managed pointer. With a null _completed nothing is attached and the
        // tween simply runs.
        if (_completed) handle.OnComplete([completed = ScriptCallback::Of(_completed)] { completed->Invoke(); });
    });
}

void DoRotate(int32_t _transformId, const script::Vector3* _targetValue, float _duration, MonoBoolean _local,
              MonoObject* _completed) {
    // _local 1 hands over LocalRotate and 0 hands over Rotate; both fit the TransformTween
    // signature.
    Animate(_local ? &tween::LocalRotate : &tween::Rotate, _transformId, _targetValue, _duration, _completed);
}

void DoMove(int32_t _transformId, const script::Vector3* _targetValue, float _duration, MonoBoolean _local,
            MonoObject* _completed) {
    Animate(_local ? &tween::LocalMove : &tween::Move, _transformId, _targetValue, _duration, _completed);
}

} // namespace

TESSEL_API_CALL(DoRotate);
TESSEL_API_CALL(DoMove);

} // namespace TesselModule::Runtime::Cores::API
