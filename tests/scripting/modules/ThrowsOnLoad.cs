using System;

namespace ThrowsOnLoad
{
    public static class Main
    {
        public static string Calls = "";
        public static string TakeCalls() { string calls = Calls; Calls = ""; return calls; }
        public static void OnLoad() { throw new InvalidOperationException("the script refused to load"); }
        public static void InitMonoScripts() { Calls += "InitMonoScripts;"; }
        public static void OnUpdate(float _deltaTime) { Calls += "OnUpdate;"; }
    }
}
