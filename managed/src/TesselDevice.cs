using Engine;

namespace TesselModule.Runtime.Cores.API
{
    // Tracking capabilities, placement, voice capture and the device description.
    public static partial class Tessel
    {
        public static bool IsSupportedAR() { return TesselNative.IsSupportedAR(); }
        public static bool IsSupportedPlaneDetect() { return TesselNative.IsSupportedPlaneDetect(); }
        public static bool IsSupportedPointCloud() { return TesselNative.IsSupportedPointCloud(); }
        public static bool IsSupportedImageTrack() { return TesselNative.IsSupportedImageTrack(); }

        // Places the experience's content at the pose through the current placement (the
        // reticle search of world tracking); nothing happens when the experience has none.
        public static void DropARExperience(Vector3 _position, Quaternion _rotation)
        {
            TesselNative.DropARExperience(ref _position, ref _rotation);
        }

        // Captures up to _maxLength seconds from the microphone (looping when _loop).
        public static void StartCaptureVoice(bool _loop, int _maxLength) { TesselNative.StartCaptureVoice(_loop, _maxLength); }
        // The whole seconds captured as little-endian 32-bit float samples; null without any.
        public static byte[] StopCaptureVoice() { return TesselNative.StopCaptureVoice(); }
        public static bool HasMicrophoneAuthorization() { return TesselNative.HasMicrophoneAuthorization(); }
        // The device description as JSON, keyed by its field names.
        public static string GetDeviceInfo() { return TesselNative.GetDeviceInfo(); }
    }
}
