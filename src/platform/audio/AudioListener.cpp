/*
 * Raises the mixer's listener count on enable and lowers it on disable, so the two calls must stay
 * paired.
 */
#include "platform/audio/AudioListener.h"

#include "platform/audio/AudioSystem.h"

namespace audio {

void AudioListener::DescribeType(engine::TypeBuilder<AudioListener>& _type) { _type.Base<engine::Behaviour>(); }

void AudioListener::OnEnable() { AudioSystem::Current().Mixer().AddListener(); }

void AudioListener::OnDisable() {
    // With no current audio system there is no count left to lower.
    if (AudioSystem* system = AudioSystem::TryCurrent()) system->Mixer().RemoveListener();
}

} // namespace audio
