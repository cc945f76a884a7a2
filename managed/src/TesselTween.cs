using System;
using Engine;

namespace TesselModule.Runtime.Cores.API
{
    // Simple tweens of a transform; _completed (if given) is called when done.
    public static partial class Tessel
    {
        // To the Euler angles _targetValue (degrees), the shortest way.
        public static void DoRotate(Transform _transform, Vector3 _targetValue, float _duration, bool _local, Action _completed)
        {
            TesselNative.DoRotate(IdOf(_transform), ref _targetValue, _duration, _local, _completed);
        }
        public static void DoMove(Transform _transform, Vector3 _targetValue, float _duration, bool _local, Action _completed)
        {
            TesselNative.DoMove(IdOf(_transform), ref _targetValue, _duration, _local, _completed);
        }
    }
}
