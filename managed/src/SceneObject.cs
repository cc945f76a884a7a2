namespace Engine
{
    // A scene object of the engine's scene graph.
    public sealed class SceneObject : Object
    {
        public SceneObject() { }
        public SceneObject(string _name) : base(Native.SceneObject_Create(_name)) { }

        public bool activeSelf { get { Check(); return Native.SceneObject_GetActiveSelf(instanceId); } }
        public bool activeInHierarchy { get { Check(); return Native.SceneObject_GetActiveInHierarchy(instanceId); } }
        public void SetActive(bool _active) { Check(); Native.SceneObject_SetActive(instanceId, _active); }
        public string tag { get { Check(); return Native.SceneObject_GetTag(instanceId); } }
        public Transform transform { get { Check(); return Wrap<Transform>(Native.SceneObject_GetTransform(instanceId)); } }

        // Redirected to the script host: engine types are added the ordinary way, script
        // classes (ScriptComponent) through a component adaptor.
        public T AddComponent<T>() where T : Component
        {
            Check();
            return (T)Native.SceneObject_AddComponent(instanceId, typeof(T).FullName);
        }
        public T GetComponent<T>() where T : Component
        {
            Check();
            return (T)Native.SceneObject_GetComponent(instanceId, typeof(T).FullName);
        }

        // An active object by name or "A/B/C" path; null when none.
        public static SceneObject Find(string _nameOrPath) { return Wrap<SceneObject>(Native.SceneObject_Find(_nameOrPath)); }
    }
}
