using System;
using System.Runtime.InteropServices;

namespace Engine
{
    // Blittable: x, y, z, w floats, laid out as the native script::Quaternion.
    [StructLayout(LayoutKind.Sequential)]
    public struct Quaternion : IEquatable<Quaternion>
    {
        public float x;
        public float y;
        public float z;
        public float w;

        public Quaternion(float _x, float _y, float _z, float _w) { x = _x; y = _y; z = _z; w = _w; }

        public static Quaternion identity { get { return new Quaternion(0f, 0f, 0f, 1f); } }

        public static Quaternion AngleAxis(float _degrees, Vector3 _axis)
        {
            Vector3 n = _axis.normalized;
            double half = _degrees * Math.PI / 360.0;
            float s = (float)Math.Sin(half);
            return new Quaternion(n.x * s, n.y * s, n.z * s, (float)Math.Cos(half));
        }

        // Applied Z, then X, then Y, as the engine's transforms do.
        public static Quaternion Euler(float _x, float _y, float _z)
        {
            return AngleAxis(_y, Vector3.up) * AngleAxis(_x, Vector3.right) * AngleAxis(_z, Vector3.forward);
        }
        public static Quaternion Euler(Vector3 _angles) { return Euler(_angles.x, _angles.y, _angles.z); }

        public static float Dot(Quaternion _a, Quaternion _b) { return _a.x * _b.x + _a.y * _b.y + _a.z * _b.z + _a.w * _b.w; }
        public static Quaternion Inverse(Quaternion _q)
        {
            float n = Dot(_q, _q);
            return n > 0f ? new Quaternion(-_q.x / n, -_q.y / n, -_q.z / n, _q.w / n) : identity;
        }

        public static Quaternion operator *(Quaternion _a, Quaternion _b)
        {
            return new Quaternion(
                _a.w * _b.x + _a.x * _b.w + _a.y * _b.z - _a.z * _b.y,
                _a.w * _b.y + _a.y * _b.w + _a.z * _b.x - _a.x * _b.z,
                _a.w * _b.z + _a.z * _b.w + _a.x * _b.y - _a.y * _b.x,
                _a.w * _b.w - _a.x * _b.x - _a.y * _b.y - _a.z * _b.z);
        }

        public static Vector3 operator *(Quaternion _q, Vector3 _v)
        {
            Vector3 u = new Vector3(_q.x, _q.y, _q.z);
            Vector3 t = 2f * Vector3.Cross(u, _v);
            return _v + _q.w * t + Vector3.Cross(u, t);
        }

        public static bool operator ==(Quaternion _a, Quaternion _b) { return Math.Abs(Dot(_a, _b)) > 1f - 1e-6f; }
        public static bool operator !=(Quaternion _a, Quaternion _b) { return !(_a == _b); }

        public bool Equals(Quaternion _other) { return x == _other.x && y == _other.y && z == _other.z && w == _other.w; }
        public override bool Equals(object _other) { return _other is Quaternion && Equals((Quaternion)_other); }
        public override int GetHashCode() { return x.GetHashCode() ^ (y.GetHashCode() << 2) ^ (z.GetHashCode() >> 2) ^ (w.GetHashCode() >> 1); }
        public override string ToString() { return string.Format("({0:F3}, {1:F3}, {2:F3}, {3:F3})", x, y, z, w); }
    }
}
