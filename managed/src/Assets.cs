namespace Engine
{
    // A scene-object template from the experience's package (what Instantiate clones).
    public sealed class TemplateAsset : Object
    {
        public TemplateAsset() { }
    }

    // A text asset; its text as UTF-8.
    public sealed class TextAsset : Object
    {
        public TextAsset() { }
        public string text { get { Check(); return TesselModule.Runtime.Cores.API.TesselNative.TextAsset_GetText(instanceId); } }
    }

    // A sprite atlas.
    public sealed class SpriteAtlas : Object
    {
        public SpriteAtlas() { }
    }
}
