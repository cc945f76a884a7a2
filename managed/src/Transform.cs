namespace Engine
{
    // The position, rotation and scale node of a scene object.
    public sealed class Transform : Component
    {
        public Transform() { }

        public Vector3 position
        {
            get { Check(); Vector3 v; Native.Transform_GetPosition(instanceId, out v); return v; }
            set { Check(); Native.Transform_SetPosition(instanceId, ref value); }
        }
        public Vector3 localPosition
        {
            get { Check(); Vector3 v; Native.Transform_GetLocalPosition(instanceId, out v); return v; }
            set { Check(); Native.Transform_SetLocalPosition(instanceId, ref value); }
        }
        public Quaternion rotation
        {
            get { Check(); Quaternion q; Native.Transform_GetRotation(instanceId, out q); return q; }
            set { Check(); Native.Transform_SetRotation(instanceId, ref value); }
        }
        public Vector3 localScale
        {
            get { Check(); Vector3 v; Native.Transform_GetLocalScale(instanceId, out v); return v; }
            set { Check(); Native.Transform_SetLocalScale(instanceId, ref value); }
        }
        public Transform parent
        {
            get { Check(); return Wrap<Transform>(Native.Transform_GetParent(instanceId)); }
            set { SetParent(value, true); }
        }
        public void SetParent(Transform _parent, bool _worldPositionStays)
        {
            Check();
            int parentId = 0;
            if (!ReferenceEquals(_parent, null)) { _parent.Check(); parentId = _parent.instanceId; }
            Native.Transform_SetParent(instanceId, parentId, _worldPositionStays);
        }
    }
}
