using System.Collections;
using Engine;
using TesselModule.Runtime.Cores.API;

namespace ApiTests
{
    // Routines through Tessel.InvokeCoroutine / StopCoroutine, and voice capture.
    public static partial class Main
    {
        static IEnumerator running;

        static IEnumerator WaitTwoSeconds()
        {
            Note("started");
            yield return null;
            Note("next frame");
            yield return new WaitForSeconds(2f);
            Note("two seconds later");
        }

        static IEnumerator Forever()
        {
            while (true)
            {
                Note("tick");
                yield return null;
            }
        }

        public static void RunWaiting() { Tessel.InvokeCoroutine(WaitTwoSeconds()); }
        public static void RunForever() { running = Forever(); Tessel.InvokeCoroutine(running); }
        public static void StopForever() { Tessel.StopCoroutine(running); }

        public static void StartVoice(int _seconds) { Tessel.StartCaptureVoice(false, _seconds); }
        public static string StopVoice()
        {
            byte[] bytes = Tessel.StopCaptureVoice();
            return bytes == null ? "null" : bytes.Length.ToString();
        }
        public static string DeviceInfo() { return Tessel.GetDeviceInfo(); }
    }
}
