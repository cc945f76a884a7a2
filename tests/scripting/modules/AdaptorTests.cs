using System;
using System.Collections;
using Engine;

// The script-side halves of the adaptor tests: routines, delegate shapes, pointer events.
namespace AdaptorTests
{
    public static class Main
    {
        static string Calls = "";
        public static void Note(string _call) { Calls += _call + ";"; }
        public static string TakeCalls() { string calls = Calls; Calls = ""; return calls; }
        public static void OnLoad() { }
        public static void InitMonoScripts() { }

        // Each kind of yield once.
        public static IEnumerator Steps()
        {
            Note("0");
            yield return null;
            Note("1");
            yield return new WaitForSeconds(2f);
            Note("2");
            yield return new WaitForEndOfFrame();
            Note("3");
        }

        public static IEnumerator Forever()
        {
            while (true)
            {
                Note("tick");
                yield return null;
            }
        }

        // Calls _first inside its first step, then ticks every frame like Forever.
        public static IEnumerator CallsFirst(Action _first)
        {
            _first();
            while (true)
            {
                Note("tick");
                yield return null;
            }
        }

        public static IEnumerator ThrowsOnSecondStep()
        {
            Note("first");
            yield return null;
            throw new InvalidOperationException("routine broke");
        }

        public static void AddTappable(SceneObject _target) { _target.AddComponent<Tappable>(); }
        public static void AddDraggable(SceneObject _target) { _target.AddComponent<Draggable>(); }
        public static void AddPlain(SceneObject _target) { _target.AddComponent<Plain>(); }

        static string NameOf(Engine.Object _o) { return _o == null ? "null" : _o.name; }

        // Delegates of each registered shape, for the engine to call.
        public static Action<BaseEventData> OnEventData() { return _e => Note("data:" + ((PointerEventData)_e).position.x); }
        public static Action<SceneObject> OnObject() { return _o => Note("object:" + NameOf(_o)); }
        public static Action<string> OnText() { return _s => Note("text:" + _s); }
        public static Action<byte[]> OnBytes() { return _b => Note("bytes:" + _b.Length + "," + _b[1]); }
        public static Action<string, Texture2D> OnPicture() { return (_p, _t) => Note("picture:" + _p + "," + NameOf(_t)); }
        public static Action<Texture2D> OnTexture() { return _t => Note("texture:" + NameOf(_t)); }
        public static Action<string, SceneObject> OnNamedObject() { return (_s, _o) => Note("named:" + _s + "," + NameOf(_o)); }
        public static Action<string, Transform> OnPlaced() { return (_s, _t) => Note("placed:" + _s + "," + NameOf(_t.sceneObject)); }
        public static Action<int, SceneObject> OnIndexed() { return (_i, _o) => Note("indexed:" + _i + "," + NameOf(_o)); }
        public static Action OnPlain() { return () => Note("plain"); }
        public static Action<int> OnNumber() { return _i => Note("number:" + _i); }
        public static Action<string> Throws() { return _s => { throw new InvalidOperationException("callback broke: " + _s); }; }

        // An engine callback handed to the script, called twice.
        public static void CallTwice(Action _callback) { _callback(); _callback(); }

        // Any other yielded value waits one frame.
        public static IEnumerator YieldsAString()
        {
            yield return "not an instruction";
            Note("after");
        }
    }

    public class Tappable : ScriptComponent
    {
        void OnMouseDown() { Main.Note("MouseDown:" + sceneObject.name); }
    }

    public class Draggable : ScriptComponent
    {
        void OnBeginDrag(PointerEventData _e) { Main.Note("Begin:" + _e.pressPosition.x + ">" + _e.position.x + "," + _e.pointerDrag.name + "," + _e.dragging); }
        void OnDrag(PointerEventData _e) { Main.Note("Drag:" + _e.delta.x); }
        void OnEndDrag(PointerEventData _e) { Main.Note("End:" + _e.position.x); }
    }

    // A script component without pointer methods.
    public class Plain : ScriptComponent
    {
        void Start() { }
    }
}
