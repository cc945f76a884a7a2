namespace Engine
{
    // A component on a scene object.
    public class Component : Object
    {
        public Component() { }

        public SceneObject sceneObject { get { Check(); return Wrap<SceneObject>(Native.Component_GetSceneObject(instanceId)); } }
        public Transform transform { get { return sceneObject.transform; } }
        public T GetComponent<T>() where T : Component { return sceneObject.GetComponent<T>(); }
    }
}
