#pragma once
// audio::AudioListener: the ears of the scene. The output mix carries the sources only
// while at least one listener is active and enabled; without one it is silence (sources
// still advance). Sound is not placed in space: every source is heard at its volume.
// Main thread only.
#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"

namespace audio {

class AudioListener : public engine::Behaviour {
    TESSEL_COMPONENT(AudioListener)
public:
    void OnEnable() override;
    void OnDisable() override;
};

} // namespace audio
