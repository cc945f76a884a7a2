namespace LoadOnly
{
    // Has "OnLoad" but no "OnUpdate(float)": its parameterless OnUpdate must never run.
    public static class Main
    {
        public static string Calls = "";
        public static string TakeCalls() { string calls = Calls; Calls = ""; return calls; }
        public static void OnLoad() { Calls += "OnLoad;"; }
        public static void InitMonoScripts() { Calls += "InitMonoScripts;"; }
        public static void OnUpdate() { Calls += "OnUpdate;"; }
    }
}
