namespace Engine
{
    // Event data of the interface toolkit's events, handed to script callbacks.
    public class BaseEventData
    {
    }

    // A pointer event (press, drag, ...): screen pixels, origin bottom-left. Filled natively
    // by field name; a fresh copy per event.
    public class PointerEventData : BaseEventData
    {
        public int pointerId;
        public Vector2 position;
        public Vector2 pressPosition;
        public Vector2 delta;  // since the pointer's previous event
        public bool dragging;
        public int clickCount;
        public SceneObject pointerPress;
        public SceneObject pointerDrag;
        public SceneObject pointerEnter;
    }
}
