// Internal calls behind Engine.Animator (managed/src/Animator.cs). A dead or unknown id does
// nothing; the managed side checks liveness first.
#include "platform/anim/Animator.h"
#include "platform/script/InternalCalls.h"
#include "platform/script/ManagedObject.h"
#include "platform/script/ObjectHandles.h"
#include "platform/script/ValueTypes.h"
#include "platform/script/detail/Mono.h"

namespace script {
namespace {

// Callers need only one null test, which covers an id that gives no Animator.
anim::Animator* AnimatorOf(int32_t _id) { return ObjectHandles::ResolveAs<anim::Animator>(_id); }

// Returns 0 when no animator is found, otherwise what CrossFade reported. The && stops early, so
// the clip name is converted only when there is an animator to play it; a null clip reaches
// CrossFade as an empty string.
MonoBoolean AnimatorPlay(int32_t _id, MonoString* _clip, float _fade) {
    anim::Animator* a = AnimatorOf(_id);
    return a && a->CrossFade(ToStdString(reinterpret_cast<MonoObject*>(_clip)), _fade);
}
// The goal number is cast to AvatarIKGoal with no range check, so the managed side has to use the
// same numbering as the native enum. _position is read only once the animator is found.
void AnimatorSetIKPosition(int32_t _id, int32_t _goal, const Vector3* _position) {
    if (anim::Animator* a = AnimatorOf(_id)) a->SetIKPosition(anim::AvatarIKGoal(_goal), ToGlm(*_position));
}
void AnimatorSetIKPositionWeight(int32_t _id, int32_t _goal, float _weight) {
    if (anim::Animator* a = AnimatorOf(_id)) a->SetIKPositionWeight(anim::AvatarIKGoal(_goal), _weight);
}
void AnimatorSetLookAtPosition(int32_t _id, const Vector3* _position) {
    if (anim::Animator* a = AnimatorOf(_id)) a->SetLookAtPosition(ToGlm(*_position));
}
void AnimatorSetLookAtWeight(int32_t _id, float _weight) {
    if (anim::Animator* a = AnimatorOf(_id)) a->SetLookAtWeight(_weight);
}

} // namespace

// The macro casts the function to const void*, so the compiler can't compare it with the managed
// declaration. Name, argument order and argument types have to be kept in step by hand on both
// sides.
TESSEL_INTERNAL_CALL("Engine.Animator::Native_Play", &AnimatorPlay);
TESSEL_INTERNAL_CALL("Engine.Animator::Native_SetIKPosition", &AnimatorSetIKPosition);
TESSEL_INTERNAL_CALL("Engine.Animator::Native_SetIKPositionWeight", &AnimatorSetIKPositionWeight);
TESSEL_INTERNAL_CALL("Engine.Animator::Native_SetLookAtPosition", &AnimatorSetLookAtPosition);
TESSEL_INTERNAL_CALL("Engine.Animator::Native_SetLookAtWeight", &AnimatorSetLookAtWeight);

} // namespace script
