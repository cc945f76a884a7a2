using System;
using System.Collections;
using System.Runtime.CompilerServices;
using Engine;

namespace TesselModule.Runtime.Cores.API
{
    // The script API's internal calls (registered natively by src/scripting/Tessel*Api.cpp as
    // "TesselModule.Runtime.Cores.API.TesselNative::<name>"). Engine objects travel as
    // instance ids; callbacks as delegates over ids, which Tessel turns into handles.
    internal static class TesselNative
    {
        // Capture and sharing
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SharingImage(string _imagePath);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SharingVideo(string _videoPath);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetWatermark(int _textureId);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void StartRecording();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void StopRecording(Action<string> _callback);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SaveToAlbum(string _prefix, int _textureId, bool _needToDestroy);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SaveToFile(string _source, string _prefix);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void TakePicture(bool _drawUI, Action<string, int> _callback);

        // Routines
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InvokeCoroutine(IEnumerator _routine);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void StopCoroutine(IEnumerator _routine);

        // Scene queries and objects
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool IsPointerOverUI();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int FindGameObjectByTag(string _tag);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int CreateRaycast(ref Vector3 _start, ref Vector3 _direction, float _maxDistance);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void DestroyGameObject(int _id, float _delay);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int[] GetMaterials(int _rendererId);

        // Content
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void LoadGameObject(string _name, Action<int, string> _done);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void LoadTextAsset(string _name, Action<int, string> _done);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void LoadTexture(string _name, Action<int, string> _done);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void LoadSpriteAtlas(string _name, Action<int, string> _done);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InstanceFromPackage(string _name, Action<int> _callback);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int CreateEmptyGameObject(string _name);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int InstanceGameObject(int _templateId, ref Vector3 _position, ref Quaternion _rotation, int _parentId);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int CreateUIElement(int _templateId, ref Vector3 _position, ref Quaternion _rotation);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern string TextAsset_GetText(int _id);

        // Key/value store and the app's settings
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SaveKV(string _key, string _value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern string GetKV(string _key);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void RemoveKV(string _key);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void CleanupKV();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern string GetUserPassport();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool IsChineseLanguage();

        // Tweens
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void DoRotate(int _transformId, ref Vector3 _targetValue, float _duration, bool _local, Action _completed);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void DoMove(int _transformId, ref Vector3 _targetValue, float _duration, bool _local, Action _completed);

        // Web
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void OpenUrl(string _url);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void BuiltInOpenUrl(string _url);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void WebRequest(string _rest, string _method, string[] _headerNames, string[] _headerValues,
                                                                                            string[] _fieldNames, string[] _fieldValues, Action<string> _succeeded, Action<string> _failed);

        // WebSocket
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void CreateSocket(string _url, Action<byte[]> _onBinaryReceived, Action<string> _onError,
                                                                                             Action<string> _onMessageReceived, Action _onOpen, Action _onClosed);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SendDataBySocket(byte[] _data);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void CloseSocket();

        // Tracking
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool IsSupportedAR();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool IsSupportedPlaneDetect();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool IsSupportedPointCloud();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool IsSupportedImageTrack();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void DropARExperience(ref Vector3 _position, ref Quaternion _rotation);

        // Voice and device
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void StartCaptureVoice(bool _loop, int _maxLength);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern byte[] StopCaptureVoice();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool HasMicrophoneAuthorization();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern string GetDeviceInfo();
    }
}
