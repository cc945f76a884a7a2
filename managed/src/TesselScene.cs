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

        // The renderer's own material instances, one per material slot (copied from the shared
        // materials at the first call, so changing one leaves other renderers as they were);
        // empty for a renderer without a mesh. A destroyed renderer throws NullReferenceException.
        public static Material[] GetMaterials(MeshRenderer _renderer)
        {
            if (ReferenceEquals(_renderer, null)) throw new System.NullReferenceException("MeshRenderer is null");
            int[] ids = TesselNative.GetMaterials(IdOf(_renderer));
            Material[] materials = new Material[ids.Length];
            for (int i = 0; i < ids.Length; ++i) materials[i] = Engine.Object.Wrap<Material>(ids[i]);
            return materials;
        }

        // The loaded-content registry is not told.
        public static void DestroyGameObject(SceneObject _gameObject, float _delay)
        {
            TesselNative.DestroyGameObject(IdOf(_gameObject), _delay);
        }
    }
}
