using Engine;

namespace TesselModule.Runtime.Cores.API
{
    // Tracking capabilities and placement.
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
    }
}
