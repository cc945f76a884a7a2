using Engine;

namespace Castle.Scripts
{
    // Entry points the script host calls (DomainName "Castle.Scripts", MainEntry "Main").
    public static class Main
    {
        public static float Elapsed;
        public static float DeltaTime;  // of the last frame, for the components
        public static int Frames;
        public static bool Focused;

        public static void OnLoad() { Elapsed = 0f; Frames = 0; }

        // The keep spins once the experience is in the scene; without a scene nothing to do.
        public static void InitMonoScripts()
        {
            SceneObject keep = SceneObject.Find("Keep");
            if (keep != null && keep.GetComponent<KeepSpinner>() == null) keep.AddComponent<KeepSpinner>();
        }

        // Per frame; allocates nothing.
        public static void OnUpdate(float _deltaTime)
        {
            DeltaTime = _deltaTime;
            Elapsed += _deltaTime;
            ++Frames;
        }

        public static float ElapsedTime() { return Elapsed; }

        public static void OnFocusSlamStateChange(bool _focused, bool _needToHide, Vector3 _hit, Quaternion _rotation)
        {
            Focused = _focused && !_needToHide;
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
