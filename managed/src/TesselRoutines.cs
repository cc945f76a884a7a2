using System.Collections;

namespace TesselModule.Runtime.Cores.API
{
    // Per-frame routines: the engine steps the iterator once per frame on the experience's
    // entry component, waiting for what it yields (null: the next frame, WaitForSeconds,
    // WaitForEndOfFrame).
    public static partial class Tessel
    {
        public static void InvokeCoroutine(IEnumerator _routine) { TesselNative.InvokeCoroutine(_routine); }
        public static void StopCoroutine(IEnumerator _routine) { TesselNative.StopCoroutine(_routine); }
    }
}
