using System.Runtime.CompilerServices;

namespace Engine
{
    // The engine's internal calls (registered natively in script::InternalCalls under
    // "Engine.Native::<name>"). Engine objects travel as instance ids; a dead id reads as
    // the default value, so callers check Object_IsAlive first to raise a managed error.
    internal static class Native
    {
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool Object_IsAlive(int _id);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern string Object_GetName(int _id);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Object_SetName(int _id, string _name);

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool SceneObject_GetActiveSelf(int _id);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool SceneObject_GetActiveInHierarchy(int _id);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SceneObject_SetActive(int _id, bool _active);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int SceneObject_GetTransform(int _id);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern string SceneObject_GetTag(int _id);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int SceneObject_Find(string _nameOrPath);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int SceneObject_Create(string _name);
        // Provided by the script host (component redirection), not by the engine bindings.
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern object SceneObject_AddComponent(int _id, string _typeFullName);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern object SceneObject_GetComponent(int _id, string _typeFullName);

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int Component_GetSceneObject(int _id);

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Transform_GetPosition(int _id, out Vector3 _value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Transform_SetPosition(int _id, ref Vector3 _value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Transform_GetLocalPosition(int _id, out Vector3 _value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Transform_SetLocalPosition(int _id, ref Vector3 _value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Transform_GetRotation(int _id, out Quaternion _value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Transform_SetRotation(int _id, ref Quaternion _value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Transform_GetLocalScale(int _id, out Vector3 _value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Transform_SetLocalScale(int _id, ref Vector3 _value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int Transform_GetParent(int _id);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Transform_SetParent(int _id, int _parentId, bool _worldPositionStays);

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void ParticleSystem_Emit(int _id, int _count);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void ParticleSystem_Play(int _id);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int ParticleSystem_GetParticleCount(int _id);
    }
}
