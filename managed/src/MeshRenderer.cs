namespace Engine
{
    // A mesh renderer component handle (get it with GetComponent<MeshRenderer>()).
    public sealed class MeshRenderer : Component
    {
        public MeshRenderer() { }
    }
}
