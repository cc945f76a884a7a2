namespace TesselModule.Runtime.Cores.API
{
    // The scripts' key/value store (kept apart from the app's own settings) and the app
    // settings scripts may read.
    public static partial class Tessel
    {
        public static void SaveKV(string _key, string _value) { TesselNative.SaveKV(_key, _value); }
        // "" when the key is absent.
        public static string GetKV(string _key) { return TesselNative.GetKV(_key); }
        public static void RemoveKV(string _key) { TesselNative.RemoveKV(_key); }
        // Deletes every entry scripts stored.
        public static void CleanupKV() { TesselNative.CleanupKV(); }

        // The signed-in user's passport; "" when nobody is signed in.
        public static string GetUserPassport() { return TesselNative.GetUserPassport(); }
        // The stored "Language" is exactly "zh-cn" (ordinal, case-sensitive).
        public static bool IsChineseLanguage() { return TesselNative.IsChineseLanguage(); }
        public static bool IsTestClient() { return false; }
        public static string GetRegion() { return "China"; }
    }
}
