using Engine;
using TesselModule.Runtime.Cores.API;

namespace Castle.Scripts
{
    // Entry points the script host calls (DomainName "Castle.Scripts", MainEntry "Main").
    public static class Main
    {
        public static float Elapsed;
        public static float DeltaTime;  // of the last frame, for the components
        public static int Frames;
        public static bool Focused;
        public static int Loads;
        public static int Inits;
        public static int FocusReports;
        public static bool Dropped;

        static Vector3 lastHit;
        static Quaternion lastRotation = Quaternion.identity;
        static string pendingLog = "";

        public static void OnLoad() { Elapsed = 0f; Frames = 0; ++Loads; Note("OnLoad"); }

        // The keep spins once the experience is in the scene; without a scene nothing to do.
        public static void InitMonoScripts()
        {
            ++Inits;
            Note("InitMonoScripts");
            SpinKeep();
        }

        // Per frame; allocates nothing until the one placement.
        public static void OnUpdate(float _deltaTime)
        {
            DeltaTime = _deltaTime;
            Elapsed += _deltaTime;
            ++Frames;
            // Placed from the frame tick rather than inside the reticle report, once a plane is found.
            if (Focused && !Dropped)
            {
                Dropped = true;
                Tessel.DropARExperience(lastHit, lastRotation);
                Note("DropARExperience at " + lastHit.x.ToString("F2") + ", " + lastHit.y.ToString("F2") + ", " +
                     lastHit.z.ToString("F2"));
                SpinKeep();
            }
        }

        // The host's events; a "tap" on the castle bursts sparks over the keep.
        public static void OnEvent(string _payload)
        {
            if (_payload == null || !_payload.Contains("tap")) return;
            SceneObject sparks = SceneObject.Find("Sparks");
            ParticleSystem system = sparks != null ? sparks.GetComponent<ParticleSystem>() : null;
            if (system == null) return;
            system.Emit(SparksPerTap);
            Note("sparks");
        }
        public const int SparksPerTap = 40;

        // Read by the host program (demo, tests) through the script domain.
        public static float ElapsedTime() { return Elapsed; }
        public static int LoadCount() { return Loads; }
        public static int InitCount() { return Inits; }
        public static int FrameCount() { return Frames; }
        public static int FocusReportCount() { return FocusReports; }
        public static bool HasDropped() { return Dropped; }

        public static void OnFocusSlamStateChange(bool _focused, bool _needToHide, Vector3 _hit, Quaternion _rotation)
        {
            ++FocusReports;
            bool found = _focused && !_needToHide;
            if (found && !Focused) Note("plane found");
            Focused = found;
            lastHit = _hit;
            lastRotation = _rotation;
        }

        // The lines noted since the last call, one per line; the host program prints them.
        public static string TakeLog()
        {
            string lines = pendingLog;
            pendingLog = "";
            return lines;
        }

        static void Note(string _line) { pendingLog = pendingLog.Length == 0 ? _line : pendingLog + "\n" + _line; }

        static void SpinKeep()
        {
            SceneObject keep = SceneObject.Find("Keep");
            if (keep != null && keep.GetComponent<KeepSpinner>() == null) keep.AddComponent<KeepSpinner>();
        }
    }

    // Spins its object about the vertical axis; a trigger entering it reverses the spin.
    public class KeepSpinner : ScriptComponent
    {
        public float DegreesPerSecond;
        public float Angle;

        public void Awake() { DegreesPerSecond = 45f; }

        public void Update()
        {
            Angle = (Angle + DegreesPerSecond * Main.DeltaTime) % 360f;
            transform.rotation = Quaternion.AngleAxis(Angle, new Vector3(0f, 1f, 0f));
        }

        public void OnTriggerEnter(Collider _other) { DegreesPerSecond = -DegreesPerSecond; }
    }
}
