// Internal calls behind Engine.Native (managed/src/Native.cs): scene objects, components
// and transforms by instance id. A dead or unknown id gives the default value; the managed
// side checks liveness first to raise NullReferenceException there.
#include <glm/gtc/quaternion.hpp>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/script/InternalCalls.h"
#include "platform/script/ManagedObject.h"
#include "platform/script/ObjectHandles.h"
#include "platform/script/ValueTypes.h"
#include "platform/script/detail/Mono.h"

namespace script {
namespace {

using detail::Guarded;

// Mono copies the text into a new managed string in the thread's current domain, so _text need not
// outlive the call. It is read as UTF-8 up to the first zero byte.
MonoString* NewString(const std::string& _text) { return mono_string_new(mono_domain_get(), _text.c_str()); }

// Null when the id gives no Transform; the Transform calls below test for that before they touch
// the object.
engine::Transform* TransformOf(int32_t _id) { return ObjectHandles::ResolveAs<engine::Transform>(_id); }

// Uses Resolve, not ResolveAs, so the answer doesn't depend on which kind of engine object the id
// belongs to.
MonoBoolean ObjectIsAlive(int32_t _id) { return ObjectHandles::Resolve(_id) != nullptr; }
// An id that doesn't resolve gives a null string, which managed code can tell apart from an object
// whose name is empty.
MonoString* ObjectGetName(int32_t _id) {
    engine::Object* o = ObjectHandles::Resolve(_id);
    return o ? NewString(o->GetName()) : nullptr;
}
// A null managed string arrives at SetName as "", because ToStdString maps null to empty text.
void ObjectSetName(int32_t _id, MonoString* _name) {
    if (engine::Object* o = ObjectHandles::Resolve(_id)) o->SetName(ToStdString(reinterpret_cast<MonoObject*>(_name)));
}

// An inactive object and an id that gives no scene object both return 0, so the result alone can't
// tell them apart. The same holds for SceneObjectGetActiveInHierarchy.
MonoBoolean SceneObjectGetActiveSelf(int32_t _id) {
    auto* o = ObjectHandles::ResolveAs<engine::SceneObject>(_id);
    return o && o->IsActiveSelf();
}
MonoBoolean SceneObjectGetActiveInHierarchy(int32_t _id) {
    auto* o = ObjectHandles::ResolveAs<engine::SceneObject>(_id);
    return o && o->IsActiveInHierarchy();
}
// MonoBoolean is an integer type, so the comparison with 0 turns whatever nonzero value arrives
// into a plain true.
void SceneObjectSetActive(int32_t _id, MonoBoolean _active) {
    if (auto* o = ObjectHandles::ResolveAs<engine::SceneObject>(_id)) o->SetActive(_active != 0);
}
// Engine objects cross to managed code as ids, not pointers, so the transform goes through
// Register and its id is returned. 0 means that the scene object wasn't found.
int32_t SceneObjectGetTransform(int32_t _id) {
    auto* o = ObjectHandles::ResolveAs<engine::SceneObject>(_id);
    return o ? ObjectHandles::Register(o->GetTransform()) : 0;
}
MonoString* SceneObjectGetTag(int32_t _id) {
    auto* o = ObjectHandles::ResolveAs<engine::SceneObject>(_id);
    return o ? NewString(o->GetTag()) : nullptr;
}
// The text goes to Find unchanged, and a null string searches for "". There is no test for a miss
// here: whatever Find returns is passed to Register, which decides the id.
int32_t SceneObjectFind(MonoString* _nameOrPath) {
    const std::string path = ToStdString(reinterpret_cast<MonoObject*>(_nameOrPath));
    return ObjectHandles::Register(engine::SceneObject::Find(path));
}
// String conversion, creation and registration all happen inside the Guarded callable, so an
// exception from one of the three is raised within that call. Keep new steps that can throw inside
// it too.
int32_t SceneObjectCreate(MonoString* _name) {
    return Guarded([&] {
        return ObjectHandles::Register(engine::SceneObject::Create(ToStdString(reinterpret_cast<MonoObject*>(_name))));
    });
}

int32_t ComponentGetSceneObject(int32_t _id) {
    auto* c = ObjectHandles::ResolveAs<engine::Component>(_id);
    return c ? ObjectHandles::Register(c->GetSceneObject()) : 0;
}

// The value comes back through _out, which is written on both paths, so the caller's variable is
// set even for a dead id. The other transform getters with an _out follow the same pattern, each
// with its own fallback.
void TransformGetPosition(int32_t _id, Vector3* _out) {
    auto* t = TransformOf(_id);
    *_out = t ? ToVector3(t->GetPosition()) : Vector3{};
}
// _value is dereferenced only after the transform is found; ToGlm then converts the script-side
// struct to the type the engine takes.
void TransformSetPosition(int32_t _id, const Vector3* _value) {
    if (auto* t = TransformOf(_id)) t->SetPosition(ToGlm(*_value));
}
void TransformGetLocalPosition(int32_t _id, Vector3* _out) {
    auto* t = TransformOf(_id);
    *_out = t ? ToVector3(t->GetLocalPosition()) : Vector3{};
}
void TransformSetLocalPosition(int32_t _id, const Vector3* _value) {
    if (auto* t = TransformOf(_id)) t->SetLocalPosition(ToGlm(*_value));
}
// The fallback is the identity rotation, x, y, z = 0 and w = 1. Four zeros would not be a valid
// rotation, and managed code that went on to use them would get meaningless results.
void TransformGetRotation(int32_t _id, Quaternion* _out) {
    auto* t = TransformOf(_id);
    *_out = t ? ToQuaternion(t->GetRotation()) : Quaternion{0, 0, 0, 1};
}
void TransformSetRotation(int32_t _id, const Quaternion* _value) {
    if (auto* t = TransformOf(_id)) t->SetRotation(ToGlm(*_value));
}
// Falls back to 1 on each axis, the scale that changes nothing; zeros would flatten whatever is
// multiplied by the result.
void TransformGetLocalScale(int32_t _id, Vector3* _out) {
    auto* t = TransformOf(_id);
    *_out = t ? ToVector3(t->GetLocalScale()) : Vector3{1, 1, 1};
}
void TransformSetLocalScale(int32_t _id, const Vector3* _value) {
    if (auto* t = TransformOf(_id)) t->SetLocalScale(ToGlm(*_value));
}
// Returns 0 when the transform itself isn't found. Otherwise the parent goes to Register with no
// null test here, so a transform without a parent is left for Register to handle.
int32_t TransformGetParent(int32_t _id) {
    auto* t = TransformOf(_id);
    return t ? ObjectHandles::Register(t->GetParent()) : 0;
}
// A _parentId that gives no transform reaches SetParent as null, so a dead parent and a request
// for no parent look the same here. If the child isn't found, nothing happens and the parent isn't
// looked up.
void TransformSetParent(int32_t _id, int32_t _parentId, MonoBoolean _worldPositionStays) {
    Guarded([&] {
        if (auto* t = TransformOf(_id)) t->SetParent(TransformOf(_parentId), _worldPositionStays != 0);
    });
}

} // namespace

// The macro builds the name of its static from __LINE__, so each entry needs a source line of its
// own. The entries are added while statics are initialised, before main in a normal program start.
TESSEL_INTERNAL_CALL("Engine.Native::Object_IsAlive", &ObjectIsAlive);
TESSEL_INTERNAL_CALL("Engine.Native::Object_GetName", &ObjectGetName);
TESSEL_INTERNAL_CALL("Engine.Native::Object_SetName", &ObjectSetName);
TESSEL_INTERNAL_CALL("Engine.Native::SceneObject_GetActiveSelf", &SceneObjectGetActiveSelf);
TESSEL_INTERNAL_CALL("Engine.Native::SceneObject_GetActiveInHierarchy", &SceneObjectGetActiveInHierarchy);
TESSEL_INTERNAL_CALL("Engine.Native::SceneObject_SetActive", &SceneObjectSetActive);
TESSEL_INTERNAL_CALL("Engine.Native::SceneObject_GetTransform", &SceneObjectGetTransform);
TESSEL_INTERNAL_CALL("Engine.Native::SceneObject_GetTag", &SceneObjectGetTag);
TESSEL_INTERNAL_CALL("Engine.Native::SceneObject_Find", &SceneObjectFind);
TESSEL_INTERNAL_CALL("Engine.Native::SceneObject_Create", &SceneObjectCreate);
TESSEL_INTERNAL_CALL("Engine.Native::Component_GetSceneObject", &ComponentGetSceneObject);
TESSEL_INTERNAL_CALL("Engine.Native::Transform_GetPosition", &TransformGetPosition);
TESSEL_INTERNAL_CALL("Engine.Native::Transform_SetPosition", &TransformSetPosition);
TESSEL_INTERNAL_CALL("Engine.Native::Transform_GetLocalPosition", &TransformGetLocalPosition);
TESSEL_INTERNAL_CALL("Engine.Native::Transform_SetLocalPosition", &TransformSetLocalPosition);
TESSEL_INTERNAL_CALL("Engine.Native::Transform_GetRotation", &TransformGetRotation);
TESSEL_INTERNAL_CALL("Engine.Native::Transform_SetRotation", &TransformSetRotation);
TESSEL_INTERNAL_CALL("Engine.Native::Transform_GetLocalScale", &TransformGetLocalScale);
TESSEL_INTERNAL_CALL("Engine.Native::Transform_SetLocalScale", &TransformSetLocalScale);
TESSEL_INTERNAL_CALL("Engine.Native::Transform_GetParent", &TransformGetParent);
TESSEL_INTERNAL_CALL("Engine.Native::Transform_SetParent", &TransformSetParent);

} // namespace script
