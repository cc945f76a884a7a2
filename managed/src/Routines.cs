namespace Engine
{
    // What a script iterator run as an engine routine may yield besides null (the next frame).
    public class YieldInstruction
    {
    }

    // Waits this many seconds of engine time.
    public sealed class WaitForSeconds : YieldInstruction
    {
        internal float seconds;  // read natively by name
        public WaitForSeconds(float _seconds) { seconds = _seconds; }
    }

    // Waits for the end of the frame, after rendering.
    public sealed class WaitForEndOfFrame : YieldInstruction
    {
        public WaitForEndOfFrame() { }
    }
}
