/*
 * Forwards the feed's calls straight to the audio system, which it holds by reference and which
 * must therefore outlive it.
 */
#include "capture/MixerAudioFeed.h"

#include <utility>

#include "platform/audio/AudioSystem.h"

namespace RecordCapture::Runtime {

std::uint64_t MixerAudioFeed::AddTap(Tap _tap) { return system.AddMixTap(std::move(_tap)); }
void MixerAudioFeed::RemoveTap(std::uint64_t _id) { system.RemoveMixTap(_id); }
int MixerAudioFeed::SampleRate() const { return system.OutputSampleRate(); }
int MixerAudioFeed::Channels() const { return system.OutputChannels(); }

} // namespace RecordCapture::Runtime
