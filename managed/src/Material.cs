namespace Engine
{
    // A material handle: one of a renderer's own material instances (Tessel.GetMaterials).
    // Two handles of one instance compare equal; it reads as null once its renderer is gone.
    public sealed class Material : Object
    {
        public Material() { }
    }
}
