using System;
using System.Runtime.CompilerServices;
using Engine;

namespace ScriptTests
{
    public static class Entry
    {
        static int counter;
        static int frames;
        static float total;
        public static object kept;

        public static int Next() { return ++counter; }
        public static int Add(int _a, int _b) { return _a + _b; }
        public static string Greet(string _name) { return "Hello, " + _name; }
        public static Vector3 Scale(Vector3 _v, float _s) { return _v * _s; }
        public static void Fail(string _message) { throw new InvalidOperationException(_message); }
        public static int ValueOf(Holder _holder) { return _holder.Value; }  // a null _holder faults in the JIT code

        public static void OnUpdate(float _deltaTime) { total += _deltaTime; frames++; }
        public static void OnUpdate() { frames += 1000; }
        public static void OnUpdateAllocating(float _deltaTime) { kept = new float[16]; }
        public static void OnUpdateThrows(float _deltaTime) { frames++; throw new ArgumentException("bad frame"); }
        public static int OnUpdateWrongShape(float _deltaTime) { return 0; }
        public static int Frames() { return frames; }
        public static float Total() { return total; }
        public static string received = "";
        public static Action<string, SceneObject> Receiver(string _prefix)
        {
            return (_text, _object) => { received = _prefix + _text + "/" + (_object == null ? "null" : _object.name); };
        }
        public static Action<int> Thrower() { return _code => { throw new FormatException("code " + _code); }; }
        public static string Received() { return received; }

        public static long AllocatedBytes() { return GC.GetAllocatedBytesForCurrentThread(); }

        public static Vector3 MoveUp(SceneObject _object, float _dy)
        {
            Transform t = _object.transform;
            t.position = t.position + new Vector3(0f, _dy, 0f);
            return t.position;
        }
        public static Quaternion TurnAndRead(SceneObject _object, float _degrees)
        {
            _object.transform.rotation = Quaternion.AngleAxis(_degrees, Vector3.up);
            return _object.transform.rotation;
        }
        static Transform moving;
        public static void SetMoving(SceneObject _object) { moving = _object.transform; }
        public static void OnUpdateMoving(float _deltaTime) { moving.position = moving.position + new Vector3(_deltaTime, 0f, 0f); }

        public static void Reparent(SceneObject _child, SceneObject _parent) { _child.transform.SetParent(_parent.transform, true); }

        public static bool IsNull(SceneObject _object) { return _object == null; }
        public static string NameOf(SceneObject _object) { return _object.name; }
        public static SceneObject FindByName(string _name) { return SceneObject.Find(_name); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Test_Mirror(ref Vector3 _value, out Vector3 _mirrored);
        public static Vector3 Mirror(Vector3 _v) { Vector3 r; Test_Mirror(ref _v, out r); return r; }
    }

    public class Holder { public int Value = 1; }

    public class Spinner : ScriptComponent
    {
        public int awakeCount = 5;  // initialisers run in the constructor, which the host skips
        public void Awake() { awakeCount++; }
        public int AwakeCount() { return awakeCount; }
        public string OwnerName() { return sceneObject.name; }
    }
}
