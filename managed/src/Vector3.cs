using System;
using System.Runtime.InteropServices;

namespace Engine
{
    // Blittable: three floats, laid out as the native script::Vector3.
    [StructLayout(LayoutKind.Sequential)]
    public struct Vector3 : IEquatable<Vector3>
    {
        public float x;
        public float y;
        public float z;

        public Vector3(float _x, float _y, float _z) { x = _x; y = _y; z = _z; }

        public static Vector3 zero { get { return new Vector3(0f, 0f, 0f); } }
        public static Vector3 one { get { return new Vector3(1f, 1f, 1f); } }
        public static Vector3 up { get { return new Vector3(0f, 1f, 0f); } }
        public static Vector3 forward { get { return new Vector3(0f, 0f, 1f); } }
        public static Vector3 right { get { return new Vector3(1f, 0f, 0f); } }

        public float magnitude { get { return (float)Math.Sqrt(x * x + y * y + z * z); } }
        public float sqrMagnitude { get { return x * x + y * y + z * z; } }
        public Vector3 normalized
        {
            get { float m = magnitude; return m > 1e-5f ? this / m : zero; }
        }

        public static float Dot(Vector3 _a, Vector3 _b) { return _a.x * _b.x + _a.y * _b.y + _a.z * _b.z; }
        public static Vector3 Cross(Vector3 _a, Vector3 _b)
        {
            return new Vector3(_a.y * _b.z - _a.z * _b.y, _a.z * _b.x - _a.x * _b.z, _a.x * _b.y - _a.y * _b.x);
        }
        public static float Distance(Vector3 _a, Vector3 _b) { return (_a - _b).magnitude; }
        public static Vector3 Scale(Vector3 _a, Vector3 _b) { return new Vector3(_a.x * _b.x, _a.y * _b.y, _a.z * _b.z); }
        public static Vector3 Lerp(Vector3 _a, Vector3 _b, float _t)
        {
            _t = Math.Max(0f, Math.Min(1f, _t));
            return _a + (_b - _a) * _t;
        }

        public static Vector3 operator +(Vector3 _a, Vector3 _b) { return new Vector3(_a.x + _b.x, _a.y + _b.y, _a.z + _b.z); }
        public static Vector3 operator -(Vector3 _a, Vector3 _b) { return new Vector3(_a.x - _b.x, _a.y - _b.y, _a.z - _b.z); }
        public static Vector3 operator -(Vector3 _a) { return new Vector3(-_a.x, -_a.y, -_a.z); }
        public static Vector3 operator *(Vector3 _a, float _d) { return new Vector3(_a.x * _d, _a.y * _d, _a.z * _d); }
        public static Vector3 operator *(float _d, Vector3 _a) { return new Vector3(_a.x * _d, _a.y * _d, _a.z * _d); }
        public static Vector3 operator /(Vector3 _a, float _d) { return new Vector3(_a.x / _d, _a.y / _d, _a.z / _d); }
        public static bool operator ==(Vector3 _a, Vector3 _b) { return (_a - _b).sqrMagnitude < 1e-10f; }
        public static bool operator !=(Vector3 _a, Vector3 _b) { return !(_a == _b); }

        public bool Equals(Vector3 _other) { return x == _other.x && y == _other.y && z == _other.z; }
        public override bool Equals(object _other) { return _other is Vector3 && Equals((Vector3)_other); }
        public override int GetHashCode() { return x.GetHashCode() ^ (y.GetHashCode() << 2) ^ (z.GetHashCode() >> 2); }
        public override string ToString() { return string.Format("({0:F2}, {1:F2}, {2:F2})", x, y, z); }
    }
}
