using System.Runtime.CompilerServices;

namespace Engine
{
    public enum AvatarIKGoal { LeftFoot = 0, RightFoot = 1, LeftHand = 2, RightHand = 3 }

    // The animator of a model: plays its clips; goals set in OnAnimatorIK(layer) are solved
    // in the same pass and must be set again in every pass that wants them.
    public sealed class Animator : Component
    {
        public Animator() { }

        public bool Play(string _clip) { Check(); return Native_Play(instanceId, _clip, 0f); }
        public bool CrossFade(string _clip, float _duration) { Check(); return Native_Play(instanceId, _clip, _duration); }
        public void SetIKPosition(AvatarIKGoal _goal, Vector3 _position) { Check(); Native_SetIKPosition(instanceId, (int)_goal, ref _position); }
        public void SetIKPositionWeight(AvatarIKGoal _goal, float _weight) { Check(); Native_SetIKPositionWeight(instanceId, (int)_goal, _weight); }
        public void SetLookAtPosition(Vector3 _position) { Check(); Native_SetLookAtPosition(instanceId, ref _position); }
        public void SetLookAtWeight(float _weight) { Check(); Native_SetLookAtWeight(instanceId, _weight); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Native_Play(int _id, string _clip, float _fade);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Native_SetIKPosition(int _id, int _goal, ref Vector3 _position);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Native_SetIKPositionWeight(int _id, int _goal, float _weight);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Native_SetLookAtPosition(int _id, ref Vector3 _position);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Native_SetLookAtWeight(int _id, float _weight);
    }
}
