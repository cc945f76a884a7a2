using System;
using System.Collections.Generic;
using Engine;
using TesselModule.Runtime.Cores.API;

namespace ApiTests
{
    // Entry type of the test experience "ApiTests": each method drives script API operations
    // the way an experience's script does and notes what it saw (TakeCalls).
    public static partial class Main
    {
        public static string Calls = "";

        static void Note(string _call) { Calls += _call + ";"; }
        public static string TakeCalls() { string calls = Calls; Calls = ""; return calls; }
        static string Show(string _text) { return _text == null ? "null" : "'" + _text + "'"; }

        public static void OnLoad() { }
        public static void InitMonoScripts() { }

        public static void UseTheStore()
        {
            Note("missing=" + Show(Tessel.GetKV("never-saved")));
            Tessel.SaveKV("passport", "script-passport");
            Tessel.SaveKV("Language", "fr");
            Note("saved=" + Show(Tessel.GetKV("passport")));
            Note("user=" + Show(Tessel.GetUserPassport()));
            Tessel.RemoveKV("passport");
            Note("removed=" + Show(Tessel.GetKV("passport")));
            Tessel.SaveKV("score", "12");
            Tessel.CleanupKV();
            Note("cleaned=" + Show(Tessel.GetKV("score")) + Show(Tessel.GetKV("Language")));
        }

        public static string LanguageAndRegion()
        {
            return Tessel.IsChineseLanguage() + "," + Tessel.IsTestClient() + "," + Tessel.GetRegion();
        }

        public static void Request(string _url, string _method)
        {
            Dictionary<string, string> headers = new Dictionary<string, string>();
            headers["X-First"] = "1";
            headers["X-Second"] = "2";
            WebForm form = new WebForm();
            form.AddField("name", "fort");
            Tessel.WebRequest(_url, _method, headers, form, _body => Note("ok:" + _body), _error => Note("failed:" + _error));
        }

        public static void RequestWithoutCallbacks(string _url) { Tessel.WebRequest(_url, "GET", null, null, null, null); }

        // An object under an inactive parent, and both made as engine-made objects.
        public static string Visibility()
        {
            SceneObject parent = Tessel.CreateEmptyGameObject("Shelf");
            SceneObject child = Tessel.CreateEmptyGameObject("Vase");
            child.transform.SetParent(parent.transform, true);
            Tessel.SetVisible(parent, false);
            return Tessel.GetVisible(child) + "," + child.activeInHierarchy + "," + Tessel.GetVisible(parent) + "|" + parent.GetInstanceID();
        }

        public static string PointerOverUI() { return Tessel.IsPointerOverUI().ToString(); }

        // A clone of _original under _parent, posed in world space.
        public static string InstanceUnder(string _original, string _parent)
        {
            SceneObject clone = Tessel.InstanceGameObject(SceneObject.Find(_original), new Vector3(1f, 2f, 3f), Quaternion.identity,
                                                          SceneObject.Find(_parent).transform);
            Vector3 at = clone.transform.position;
            return clone.transform.parent.sceneObject.name + "," + at.x + "," + at.y + "," + at.z;
        }

        public static string Raycast(float _maxDistance)
        {
            SceneObject hit = Tessel.CreateRaycast(new Vector3(0f, 0f, 0f), new Vector3(0f, 0f, 1f), _maxDistance);
            return hit == null ? "none" : hit.name;
        }

        public static async void PlaceBadge(string _template)
        {
            try
            {
                TemplateAsset template = await Tessel.LoadGameObject(_template);
                SceneObject badge = Tessel.CreateUIElement(template, new Vector3(10f, 20f, 99f), Quaternion.identity);
                Note("badge=" + badge.GetInstanceID());
            }
            catch (Exception _error)
            {
                Note("load failed:" + _error.Message);
            }
        }

        public static async void ReadText(string _name)
        {
            try
            {
                TextAsset text = await Tessel.LoadTextAsset(_name);
                Note("text=" + text.text);
            }
            catch (Exception _error)
            {
                Note("load failed:" + _error.GetType().Name);
            }
        }

        public static void Instance(string _name)
        {
            Tessel.InstanceFromPackage(_name, _instance => Note("instance=" + _instance.name));
        }

        public static void Move(string _name)
        {
            Transform target = SceneObject.Find(_name).transform;
            Tessel.DoMove(target, new Vector3(1.25f, 0f, -2f), 0.5f, false, () => Note("moved=" + target.position.x + "," + target.position.z));
        }

        public static void OpenSocket(string _url)
        {
            Tessel.CreateSocket(_url, _bytes => Note("binary:" + System.Text.Encoding.UTF8.GetString(_bytes)), _reason => Note("error"),
                                _text => Note("text:" + _text), () => Note("open"), () => Note("closed"));
        }
        public static void SendOnSocket(string _text) { Tessel.SendDataBySocket(System.Text.Encoding.UTF8.GetBytes(_text)); }
        public static void CloseSocket() { Tessel.CloseSocket(); }

        static Texture2D picture;

        public static void TakePicture(Texture2D _waterMark)
        {
            Tessel.TakePicture(_waterMark, false, (_path, _picture) =>
            {
                picture = _picture;
                Note("picture=" + (_path.Length > 0) + "," + (_picture != null));
            });
        }

        // Saves the last picture to the album; tells whether it still exists afterwards.
        public static string SavePicture(string _prefix, bool _needToDestroy)
        {
            Tessel.SaveToAlbum(_prefix, picture, _needToDestroy);
            return (picture != null).ToString();
        }

        public static void SaveFile(string _source, string _prefix) { Tessel.SaveToFile(_source, _prefix); }
    }
}
