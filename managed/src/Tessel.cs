using Engine;

namespace TesselModule.Runtime.Cores.API
{
    // The script API through which experience scripts reach the app. Main thread only.
    public static partial class Tessel
    {
        // Places the experience's content at the pose through the current placement (the
        // reticle search of world tracking); nothing happens when the experience has none.
        public static void DropARExperience(Vector3 _position, Quaternion _rotation)
        {
            Native.Tessel_DropARExperience(ref _position, ref _rotation);
        }
    }
}
