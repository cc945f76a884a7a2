using System;
using Engine;

namespace TesselModule.Runtime.Cores.API
{
    // Capture and sharing: share sheet, watermark, screen recording, pictures and the album.
    public static partial class Tessel
    {
        public static void SharingImage(string _imagePath) { TesselNative.SharingImage(_imagePath); }
        public static void SharingVideo(string _videoPath) { TesselNative.SharingVideo(_videoPath); }

        // A given watermark becomes the global one; null keeps the one set before.
        public static void StartRecording(Texture2D _waterMark)
        {
            SetWatermark(_waterMark);
            TesselNative.StartRecording();
        }

        // The callback gets the finished video's path.
        public static void StopRecording(Action<string> _callback) { TesselNative.StopRecording(_callback); }

        public static void SaveToAlbum(string prefix, Texture2D tex, bool _needToDestroy)
        {
            TesselNative.SaveToAlbum(prefix, IdOf(tex), _needToDestroy);
        }

        // Copies a file of the app's own storage into the album.
        public static void SaveToFile(string _source, string _prefix) { TesselNative.SaveToFile(_source, _prefix); }

        // At the end of the frame: captures the screen (with the interface when _drawUI), saves
        // it in the app's private storage and calls back with the path and the picture.
        public static void TakePicture(Texture2D _waterMark, bool _drawUI, Action<string, Texture2D> _callback)
        {
            SetWatermark(_waterMark);
            TesselNative.TakePicture(_drawUI, _callback == null ? (Action<string, int>)null
                : (_path, _id) => _callback(_path, Engine.Object.Wrap<Texture2D>(_id)));
        }

        static void SetWatermark(Texture2D _waterMark)
        {
            if (!ReferenceEquals(_waterMark, null)) TesselNative.SetWatermark(IdOf(_waterMark));
        }
    }
}
