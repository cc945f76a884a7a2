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

        public static IEnumerator ThrowsOnSecondStep()
        {
            Note("first");
            yield return null;
            throw new InvalidOperationException("routine broke");
        }

        public static void AddTappable(SceneObject _target) { _target.AddComponent<Tappable>(); }
        public static void AddDraggable(SceneObject _target) { _target.AddComponent<Draggable>(); }
        public static void AddPlain(SceneObject _target) { _target.AddComponent<Plain>(); }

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
