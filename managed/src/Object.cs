using System;

namespace Engine
{
    // A handle to an engine object: its instance id, resolved on the native side. Once the
    // engine object is destroyed the handle compares equal to null and member access throws
    // NullReferenceException. Two handles of one object compare equal.
    public class Object
    {
        internal int instanceId;

        protected Object() { }
        internal Object(int _instanceId) { instanceId = _instanceId; }

        public int GetInstanceID() { return instanceId; }

        public string name
        {
            get { Check(); return Native.Object_GetName(instanceId); }
            set { Check(); Native.Object_SetName(instanceId, value); }
        }

        internal void Check()
        {
            if (instanceId == 0 || !Native.Object_IsAlive(instanceId))
                throw new NullReferenceException(GetType().Name + " was destroyed or never existed");
        }

        static bool IsAlive(Object _o)
        {
            return !ReferenceEquals(_o, null) && _o.instanceId != 0 && Native.Object_IsAlive(_o.instanceId);
        }

        public static implicit operator bool(Object _o) { return IsAlive(_o); }

        public static bool operator ==(Object _a, Object _b)
        {
            bool aliveA = IsAlive(_a), aliveB = IsAlive(_b);
            if (!aliveA || !aliveB) return aliveA == aliveB;
            return _a.instanceId == _b.instanceId;
        }
        public static bool operator !=(Object _a, Object _b) { return !(_a == _b); }

        public override bool Equals(object _other)
        {
            Object o = _other as Object;
            return o != null ? this == o : !IsAlive(this) && _other == null;
        }
        public override int GetHashCode() { return instanceId; }
        public override string ToString() { return IsAlive(this) ? name : "null"; }

        internal static T Wrap<T>(int _id) where T : Object, new()
        {
            if (_id == 0) return null;
            T handle = new T();
            handle.instanceId = _id;
            return handle;
        }
    }
}
