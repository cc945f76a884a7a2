using Engine;

namespace TesselModule.Runtime.Cores.API
{
    // Scene queries and objects.
    public static partial class Tessel
    {
        // True when the pointer is over an element of the scene's first canvas.
        public static bool IsPointerOverUI() { return TesselNative.IsPointerOverUI(); }

        public static void SetVisible(SceneObject _gameObject, bool _state) { _gameObject.SetActive(_state); }
        // The object's own flag: true under an inactive parent too.
        public static bool GetVisible(SceneObject _gameObject) { return _gameObject.activeSelf; }

        public static SceneObject FindGameObjectByName(string _name) { return SceneObject.Find(_name); }
        public static SceneObject FindGameObjectByTag(string _tag)
        {
            return Engine.Object.Wrap<SceneObject>(TesselNative.FindGameObjectByTag(_tag));
        }

        // The object of the first collider the ray meets within _maxDistance, or null.
        public static SceneObject CreateRaycast(Vector3 _start, Vector3 _direction, float _maxDistance)
        {
            return Engine.Object.Wrap<SceneObject>(TesselNative.CreateRaycast(ref _start, ref _direction, _maxDistance));
        }

        // The loaded-content registry is not told.
        public static void DestroyGameObject(SceneObject _gameObject, float _delay)
        {
            TesselNative.DestroyGameObject(IdOf(_gameObject), _delay);
        }
    }
}
