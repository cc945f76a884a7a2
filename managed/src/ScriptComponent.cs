namespace Engine
{
    // Base class of script classes that act as components. The script host creates the
    // instance (its constructor is not run) and connects it to a native component adaptor,
    // whose instance id this handle carries; the adaptor forwards Awake, Start, Update, ...
    public class ScriptComponent : Component
    {
        public ScriptComponent() { }
    }
}
