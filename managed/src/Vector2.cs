using System;
using System.Runtime.InteropServices;

namespace Engine
{
    // Blittable: two floats, laid out as the native script::Vector2.
    [StructLayout(LayoutKind.Sequential)]
    public struct Vector2 : IEquatable<Vector2>
    {
        public float x;
        public float y;

        public Vector2(float _x, float _y) { x = _x; y = _y; }

        public static Vector2 zero { get { return new Vector2(0f, 0f); } }
        public static Vector2 one { get { return new Vector2(1f, 1f); } }

        public float magnitude { get { return (float)Math.Sqrt(x * x + y * y); } }
        public float sqrMagnitude { get { return x * x + y * y; } }
        public Vector2 normalized
        {
            get { float m = magnitude; return m > 1e-5f ? this / m : zero; }
        }

        public static float Dot(Vector2 _a, Vector2 _b) { return _a.x * _b.x + _a.y * _b.y; }
        public static float Distance(Vector2 _a, Vector2 _b) { return (_a - _b).magnitude; }
        public static Vector2 Lerp(Vector2 _a, Vector2 _b, float _t)
        {
            _t = Math.Max(0f, Math.Min(1f, _t));
            return new Vector2(_a.x + (_b.x - _a.x) * _t, _a.y + (_b.y - _a.y) * _t);
        }

        public static Vector2 operator +(Vector2 _a, Vector2 _b) { return new Vector2(_a.x + _b.x, _a.y + _b.y); }
        public static Vector2 operator -(Vector2 _a, Vector2 _b) { return new Vector2(_a.x - _b.x, _a.y - _b.y); }
        public static Vector2 operator -(Vector2 _a) { return new Vector2(-_a.x, -_a.y); }
        public static Vector2 operator *(Vector2 _a, float _d) { return new Vector2(_a.x * _d, _a.y * _d); }
        public static Vector2 operator *(float _d, Vector2 _a) { return new Vector2(_a.x * _d, _a.y * _d); }
        public static Vector2 operator /(Vector2 _a, float _d) { return new Vector2(_a.x / _d, _a.y / _d); }
        public static bool operator ==(Vector2 _a, Vector2 _b) { return (_a - _b).sqrMagnitude < 1e-10f; }
        public static bool operator !=(Vector2 _a, Vector2 _b) { return !(_a == _b); }

        public bool Equals(Vector2 _other) { return x == _other.x && y == _other.y; }
        public override bool Equals(object _other) { return _other is Vector2 && Equals((Vector2)_other); }
        public override int GetHashCode() { return x.GetHashCode() ^ (y.GetHashCode() << 2); }
        public override string ToString() { return string.Format("({0:F2}, {1:F2})", x, y); }
    }
}
