namespace Engine
{
    // A collider component handle.
    public sealed class Collider : Component
    {
        public Collider() { }
    }

    // Contact data handed to OnCollisionEnter/Stay/Exit; filled by the native side.
    public sealed class Collision
    {
        public Collider collider;
        public SceneObject sceneObject;
        public Vector3 point;
        public Vector3 normal;
        public Vector3 relativeVelocity;
    }
}
