namespace Engine
{
    // A 2D texture handle.
    public sealed class Texture2D : Object
    {
        public Texture2D() { }
    }
}
