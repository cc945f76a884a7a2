using System;
using System.Collections.Generic;
using Engine;

namespace TesselModule.Runtime.Cores.API
{
    // Web pages, web requests and the script's WebSocket.
    public static partial class Tessel
    {
        // With the system (external browser or the app that handles the URL).
        public static void OpenUrl(string _url) { TesselNative.OpenUrl(_url); }
        // In a new embedded browser, full screen and without toolbar.
        public static void BuiltInOpenUrl(string _url) { TesselNative.BuiltInOpenUrl(_url); }

        // Only _method "POST" exactly posts _wwwForm; anything else is a GET of _rest. Headers
        // are set in the map's order. _succeeded gets the body, _failed the error text.
        public static void WebRequest(string _rest, string _method, Dictionary<string, string> _requestHeader, WebForm _wwwForm,
                                      Action<string> _succeeded, Action<string> _failed)
        {
            List<string> names = new List<string>(), values = new List<string>();
            if (_requestHeader != null)
                foreach (KeyValuePair<string, string> header in _requestHeader) { names.Add(header.Key); values.Add(header.Value ?? ""); }
            string[] fieldNames = _wwwForm != null ? _wwwForm.names.ToArray() : new string[0];
            string[] fieldValues = _wwwForm != null ? _wwwForm.values.ToArray() : new string[0];
            TesselNative.WebRequest(_rest, _method, names.ToArray(), values.ToArray(), fieldNames, fieldValues, _succeeded, _failed);
        }

        // Opens the script's WebSocket; a second call replaces the callbacks.
        public static void CreateSocket(string _url, Action<byte[]> _onBinaryReceived, Action<string> _onError,
                                        Action<string> _onMessageReceived, Action _onOpen, Action _onClosed)
        {
            TesselNative.CreateSocket(_url, _onBinaryReceived, _onError, _onMessageReceived, _onOpen, _onClosed);
        }
        public static void SendDataBySocket(byte[] _data) { TesselNative.SendDataBySocket(_data); }
        public static void CloseSocket() { TesselNative.CloseSocket(); }
    }
}
