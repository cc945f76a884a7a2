using System;
using Engine;

namespace TesselModule.Runtime.Cores.API
{
    // Content of the experience's package, by catalog name; objects made here are swept with
    // the experience.
    public static partial class Tessel
    {
        public static TesselTask<TemplateAsset> LoadGameObject(string name)
        {
            return Load<TemplateAsset>(name, TesselNative.LoadGameObject);
        }
        public static TesselTask<TextAsset> LoadTextAsset(string _textAssetName)
        {
            return Load<TextAsset>(_textAssetName, TesselNative.LoadTextAsset);
        }
        public static TesselTask<Texture2D> LoadTexture(string _textureName)
        {
            return Load<Texture2D>(_textureName, TesselNative.LoadTexture);
        }
        public static TesselTask<SpriteAtlas> LoadSpriteAtlas(string _spriteAtlasName)
        {
            return Load<SpriteAtlas>(_spriteAtlasName, TesselNative.LoadSpriteAtlas);
        }

        // Instantiates the named template; the callback is not called when that fails.
        public static void InstanceFromPackage(string name, Action<SceneObject> _callback)
        {
            TesselNative.InstanceFromPackage(name, _id => { if (_callback != null) _callback(Engine.Object.Wrap<SceneObject>(_id)); });
        }

        public static SceneObject CreateEmptyGameObject(string _name)
        {
            return Engine.Object.Wrap<SceneObject>(TesselNative.CreateEmptyGameObject(_name));
        }

        // _template: a loaded template or a live scene object. Attached to _parent (when given)
        // keeping its world placement, then posed in world space.
        public static SceneObject InstanceGameObject(Engine.Object _template, Vector3 _position, Quaternion _rotation, Transform _parent)
        {
            return Engine.Object.Wrap<SceneObject>(TesselNative.InstanceGameObject(IdOf(_template), ref _position, ref _rotation, IdOf(_parent)));
        }

        // A clone in the app's main canvas at the anchored position (_position.x, _position.y).
        public static SceneObject CreateUIElement(Engine.Object _uiElements, Vector3 _position, Quaternion _rotation)
        {
            return Engine.Object.Wrap<SceneObject>(TesselNative.CreateUIElement(IdOf(_uiElements), ref _position, ref _rotation));
        }

        static TesselTask<T> Load<T>(string _name, Action<string, Action<int, string>> _start) where T : Engine.Object, new()
        {
            TesselTask<T> task = new TesselTask<T>();
            _start(_name, (_id, _error) =>
            {
                if (_error != null) task.Complete(null, new InvalidOperationException(_error));
                else task.Complete(Engine.Object.Wrap<T>(_id), null);
            });
            return task;
        }
    }
}
