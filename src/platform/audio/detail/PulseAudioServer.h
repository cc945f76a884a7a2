#pragma once
// Whether a PulseAudio server answers, asked without autospawning one (so a machine
// without a sound server never starts a daemon) and within a short deadline.
#include <string>

namespace audio::detail {
bool PulseAudioServerAnswers(std::string& _error);
}
