/*
 * Plays the mix through a PulseAudio stream. Start opens the stream and launches a thread that
 * pulls a block and writes it, over and over; Stop ends the thread and then frees the stream, and
 * the device can be started again.
 */
#include "platform/audio/PulseAudioOutputDevice.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <vector>

#include "platform/audio/detail/PulseAudioServer.h"
#include "platform/engine/Log.h"

namespace audio {

PulseAudioOutputDevice::~PulseAudioOutputDevice() { Stop(); }

bool PulseAudioOutputDevice::Start(int _sampleRate, int _channels, MixPull _pull, std::string& _error) {
    // Assigning to a thread that is still joinable would terminate the program, so a restart ends
    // the old one first.
    Stop();
    if (!detail::PulseAudioServerAnswers(_error)) return false;
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(_sampleRate), uint8_t(_channels)};
    int code = 0;
    stream = pa_simple_new(nullptr, "Tessel", PA_STREAM_PLAYBACK, nullptr, "mix", &spec, nullptr, nullptr, &code);
    if (!stream) {
        _error = pa_strerror(code);
        return false;
    }
    running = true;
    thread = std::thread([this, _sampleRate, _channels, pull = std::move(_pull)] {
        // At 48000 Hz this is 480 frames, or 960 floats in stereo.
        const size_t frames = size_t(_sampleRate / 100);
        std::vector<float> block(frames * size_t(_channels));
        while (running) {
            pull(block.data(), frames);
            int error = 0;
            if (pa_simple_write(stream, block.data(), block.size() * sizeof(float), &error) < 0) {
                engine::Log::Error(std::string("audio: PulseAudio playback failed: ") + pa_strerror(error));
                break;
            }
        }
    });
    return true;
}

void PulseAudioOutputDevice::Stop() {
    running = false;
    // The join precedes the free because the thread writes to the stream. Both tests make Stop
    // harmless before Start or when repeated.
    if (thread.joinable()) thread.join();
    if (stream) {
        pa_simple_free(stream);
        stream = nullptr;
    }
}

} // namespace audio
