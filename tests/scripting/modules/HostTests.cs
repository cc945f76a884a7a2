using System;
using Engine;

namespace HostTests
{
    // Entry type of the test experience "HostTests" (MainEntry "Main"): notes every call.
    public static class Main
    {
        public static string Calls = "";
        public static int Loads;
        public static bool ThrowOnUpdate;

        public static void Note(string _call) { Calls += _call + ";"; }
        public static string TakeCalls() { string calls = Calls; Calls = ""; return calls; }
        public static void FailUpdates() { ThrowOnUpdate = true; }

        public static void OnLoad() { Loads++; Note("OnLoad#" + Loads); }
        public static void InitMonoScripts() { Note("InitMonoScripts"); }
        public static void OnUpdate(float _deltaTime)
        {
            if (ThrowOnUpdate) { ThrowOnUpdate = false; throw new InvalidOperationException("update failed"); }
            Note("OnUpdate");
        }
        public static void OnEvent(string _payload) { Note("OnEvent:" + _payload); }
        public static void OnFocusSlamStateChange(bool _focused, bool _needToHide, Vector3 _hitPoint, Quaternion _rotation)
        {
            Note("Focus:" + _focused + "," + _needToHide + "," + _hitPoint.x + "," + _hitPoint.y + "," + _hitPoint.z + "," + _rotation.w);
        }
        public static void OnCollisionEnter(SceneObject _other) { Note("CollisionEnter:" + _other.name); }
        public static void OnCollisionStay(SceneObject _other) { Note("CollisionStay:" + _other.name); }
        public static void OnCollisionExit(SceneObject _other) { Note("CollisionExit:" + _other.name); }
        public static void OnTriggerEnter(SceneObject _self, SceneObject _other) { Note("TriggerEnter:" + _self.name + ">" + _other.name); }
        public static void OnTriggerStay(SceneObject _self, SceneObject _other) { Note("TriggerStay:" + _self.name + ">" + _other.name); }
        public static void OnTriggerExit(SceneObject _self, SceneObject _other) { Note("TriggerExit:" + _self.name + ">" + _other.name); }
        public static void ReleaseARExperienceMemory() { Note("Release"); }

        // Two Counters and a derived one on one object; which one GetComponent gives.
        public static string AttachCounters(string _objectName)
        {
            SceneObject target = SceneObject.Find(_objectName);
            Counter derived = target.AddComponent<DerivedCounter>();
            derived.Id = 9;
            Counter first = target.AddComponent<Counter>();
            first.Id = 1;
            Counter second = target.AddComponent<Counter>();
            second.Id = 2;
            Counter found = target.GetComponent<Counter>();
            return found.Id + "," + ReferenceEquals(found, first) + "," + first.Initialised + "," +
                   (target.GetComponent<Unused>() == null) + "," + ReferenceEquals(found.sceneObject, null);
        }
        // A Reacher on the animated object, holding the right hand at a goal in its IK pass.
        public static void AttachReacher(string _objectName, float _x, float _y, float _z)
        {
            Reacher reacher = SceneObject.Find(_objectName).AddComponent<Reacher>();
            reacher.Goal = new Vector3(_x, _y, _z);
        }
        public static void AddLifecycle(SceneObject _target) { _target.AddComponent<Lifecycle>(); }
        public static void AddParticleWatcher(SceneObject _target) { _target.AddComponent<ParticleWatcher>(); }
        public static string AddToNull()
        {
            SceneObject missing = SceneObject.Find("nowhere");
            try { missing.AddComponent<Counter>(); return "added"; }
            catch (NullReferenceException) { return "null reference"; }
        }
    }

    public class Counter : ScriptComponent
    {
        public int Id;
        public int Initialised = 7;  // stays 0: the host does not run constructors
        void Awake() { Main.Note("Awake"); }
        void Start() { Main.Note("Start:" + Id); }
        void Update() { Main.Note("Update:" + Id); }
        void OnDestroy() { Main.Note("OnDestroy:" + Id); }
    }

    public class DerivedCounter : Counter { }

    public class Lifecycle : ScriptComponent
    {
        void Awake() { Main.Note("Awake"); }
        void OnEnable() { Main.Note("OnEnable"); }
        void Start() { Main.Note("Start"); }
        void OnDisable() { Main.Note("OnDisable"); }
        void OnDestroy() { Main.Note("OnDestroy"); }
    }

    public class Unused : ScriptComponent { }

    public class ParticleWatcher : ScriptComponent
    {
        void OnParticleCollision(SceneObject _other) { Main.Note("ParticleCollision:" + _other.name); }
        void OnParticleTrigger() { Main.Note("ParticleTrigger"); }
    }

    public class Reacher : ScriptComponent
    {
        public Vector3 Goal;
        void OnAnimatorIK(int _layer)
        {
            Main.Note("IK:" + _layer);
            Animator animator = GetComponent<Animator>();
            animator.SetIKPosition(AvatarIKGoal.RightHand, Goal);
            animator.SetIKPositionWeight(AvatarIKGoal.RightHand, 1f);
        }
    }
}
