namespace TesselModule.Runtime.Cores.API
{
    // The script API through which experience scripts reach the app; filled by the script API.
    public static partial class Tessel
    {
    }
}
