namespace Engine
{
    // A particle system component handle (get it with GetComponent<ParticleSystem>()).
    public sealed class ParticleSystem : Component
    {
        public ParticleSystem() { }

        // Emits _count particles now, within the system's cap.
        public void Emit(int _count) { Check(); Native.ParticleSystem_Emit(instanceId, _count); }
        public void Play() { Check(); Native.ParticleSystem_Play(instanceId); }
        public int particleCount { get { Check(); return Native.ParticleSystem_GetParticleCount(instanceId); } }
    }
}
