using System;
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
            Showcase.Step(Elapsed);
        }

        // The host's events; one naming a "tap" bursts the sparks as a touch on the keep does.
        public static void OnEvent(string _payload)
        {
            if (_payload == null) return;
            if (_payload.Contains("\"showcase\""))
            {
                Showcase.Request(Showcase.Field(_payload, "page"), Showcase.Field(_payload, "socket"));
                return;
            }
            if (_payload.Contains("tap")) BurstSparks();
        }
        public const int SparksPerTap = 40;

        // Sparks over the keep, from the castle's "Sparks" particle system.
        public static void BurstSparks()
        {
            SceneObject sparks = SceneObject.Find("Sparks");
            ParticleSystem system = sparks != null ? sparks.GetComponent<ParticleSystem>() : null;
            if (system == null) return;
            system.Emit(SparksPerTap);
            Note("sparks");
        }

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

        internal static void Note(string _line) { pendingLog = pendingLog.Length == 0 ? _line : pendingLog + "\n" + _line; }

        static void SpinKeep()
        {
            SceneObject keep = SceneObject.Find("Keep");
            if (keep != null && keep.GetComponent<KeepSpinner>() == null) keep.AddComponent<KeepSpinner>();
        }
    }

    // What the app offers the castle once it stands: a watermarked picture and a two-second
    // video saved to the album, a web page in the built-in browser and a WebSocket echo. A
    // host asks for it with the event {"type":"showcase","page":URL,"socket":URL} (the
    // addresses are the host's to know); it runs once, after the castle was placed.
    public static class Showcase
    {
        public const string WatermarkTexture = "castleWatermark";
        public const float RecordingSeconds = 2f;
        public const string EchoText = "hello castle";

        static string pageUrl, socketUrl;
        static int stage;  // 0 idle, 1 asked, 2 picture, 3 recording, 4 finishing, 5 done
        static float recordingEnds;
        public static string Echo = "";
        public static int AlbumSaves;

        public static bool IsDone() { return stage == 5 && Echo.Length > 0; }
        public static int AlbumSaveCount() { return AlbumSaves; }
        public static string EchoReceived() { return Echo; }

        public static void Request(string _page, string _socket)
        {
            if (stage != 0) return;
            pageUrl = _page;
            socketUrl = _socket;
            stage = 1;
        }

        public static void Step(float _elapsed)
        {
            if (stage == 1 && Main.HasDropped()) { stage = 2; TakePicture(); }
            else if (stage == 3 && _elapsed >= recordingEnds) { stage = 4; Tessel.StopRecording(OnVideo); }
        }

        static async void TakePicture()
        {
            Texture2D mark = null;
            try { mark = await Tessel.LoadTexture(WatermarkTexture); }
            catch (Exception _error) { Main.Note("no watermark: " + _error.Message); }
            Tessel.TakePicture(mark, true, (_path, _picture) =>
            {
                Tessel.SaveToAlbum("castle", _picture, true);
                ++AlbumSaves;
                Main.Note("picture saved");
                Tessel.StartRecording(null);  // keeps the watermark just set
                recordingEnds = Main.Elapsed + RecordingSeconds;
                stage = 3;
            });
        }

        static void OnVideo(string _path)
        {
            Tessel.SaveToFile(_path, "castle");
            ++AlbumSaves;
            Main.Note("video saved");
            if (!string.IsNullOrEmpty(pageUrl)) Tessel.BuiltInOpenUrl(pageUrl);
            stage = 5;
            if (string.IsNullOrEmpty(socketUrl)) return;
            Tessel.CreateSocket(socketUrl,
                _bytes => { Echo = System.Text.Encoding.UTF8.GetString(_bytes); Main.Note("echo: " + Echo); Tessel.CloseSocket(); },
                _reason => Main.Note("socket error: " + _reason),
                _text => Main.Note("socket text: " + _text),
                () => Tessel.SendDataBySocket(System.Text.Encoding.UTF8.GetBytes(EchoText)),
                () => Main.Note("socket closed"));
        }

        // The string value of _name in a flat JSON object ("" when absent); enough for the
        // host's event, whose values hold no quotes.
        public static string Field(string _json, string _name)
        {
            string key = "\"" + _name + "\"";
            int at = _json.IndexOf(key, StringComparison.Ordinal);
            if (at < 0) return "";
            int open = _json.IndexOf('"', _json.IndexOf(':', at + key.Length) + 1);
            int close = open < 0 ? -1 : _json.IndexOf('"', open + 1);
            return close < 0 ? "" : _json.Substring(open + 1, close - open - 1);
        }
    }

    // Spins its object about the vertical axis; a trigger entering it reverses the spin, and
    // a touch on its collider bursts the sparks.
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

        public void OnMouseDown() { Main.BurstSparks(); }
    }
}
