using System;
using System.Collections.Generic;
using Engine;

namespace TesselModule.Runtime.Cores.API
{
    // The script API through which experience scripts reach the app. Main thread only. The
    // class keeps no state; each group of operations is one file (Tessel*.cs).
    public static partial class Tessel
    {
        static int IdOf(Engine.Object _object)
        {
            if (ReferenceEquals(_object, null)) return 0;
            _object.Check();
            return _object.instanceId;
        }
    }
}
