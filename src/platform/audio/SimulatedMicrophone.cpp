/*
 * Produces microphone samples from a sine or a decoded audio file. Open builds a function from
 * sample index to value and wraps it in a stream that has no thread of its own: on a frame tick
 * the stream works out how many samples the clock calls for, computes the missing ones and writes
 * them to the capture.
 */
#include "platform/audio/SimulatedMicrophone.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>
#include <vector>

#include "platform/audio/AudioDecoders.h"
#include "platform/audio/detail/MicrophoneCapture.h"

namespace audio {

namespace {

class SimulatedStream final : public MicrophoneStream {
public:
    SimulatedStream(std::shared_ptr<detail::MicrophoneCapture> _capture, int _frequency, double _start,
                    std::function<float(std::int64_t)> _sample)
        : capture(std::move(_capture)), frequency(_frequency), start(_start), sample(std::move(_sample)) {}

    void OnEngineFrame(double _unscaledTime) override {
        // The small bias keeps a sum of frame steps that lands a hair below a whole sample
        // from losing it.
        const auto due = std::int64_t(std::floor((_unscaledTime - start) * frequency + 1e-6));
        // The total counts from the start, so fractions carry over: at 16000 Hz, ticks at 1/60 s
        // and 2/60 s make 266 and then 533 samples due, and the second writes 267.
        if (due <= written) return;
        block.resize(size_t(due - written));
        for (size_t i = 0; i < block.size(); ++i) block[i] = sample(written + std::int64_t(i));
        capture->Write(block.data(), int(block.size()));
        written = due;
    }

private:
    std::shared_ptr<detail::MicrophoneCapture> capture;
    const int frequency;
    const double start;
    std::function<float(std::int64_t)> sample;
    std::int64_t written = 0;
    std::vector<float> block;
};

} // namespace

SimulatedMicrophone::SimulatedMicrophone(device::MicrophoneFacts _facts) : facts(std::move(_facts)) {}

std::unique_ptr<MicrophoneStream> SimulatedMicrophone::Open(const std::string&, int _frequency, double _unscaledTime,
                                                            std::shared_ptr<detail::MicrophoneCapture> _capture,
                                                            std::string& _error) {
    std::function<float(std::int64_t)> sample;
    if (facts.Source == "file") {
        std::ifstream in(facts.File, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        // A file that did not open has its fail bit set without the end-of-file bit, and is caught
        // here.
        if (!in.good() && !in.eof()) {
            _error = "cannot read the microphone file " + facts.File;
            return nullptr;
        }
        auto decoded = DecodeAudio(bytes);
        // An empty file is refused because the sampler below divides by the sample count.
        if (!decoded || decoded->Samples.empty()) {
            _error = "microphone file " + facts.File + ": " + (decoded ? "has no samples" : decoded.Error());
            return nullptr;
        }
        // Mixed to mono once; read at the capture's rate by linear interpolation, repeated.
        const int channels = decoded->Channels;
        // Shared, so that the sampler keeps the data alive after Open returns and its copies use
        // one buffer.
        auto mono = std::make_shared<std::vector<float>>(decoded->Samples.size() / size_t(channels));
        for (size_t i = 0; i < mono->size(); ++i) {
            float sum = 0.f;
            // Samples are interleaved: in stereo, frame 3 averages samples 6 and 7.
            for (int c = 0; c < channels; ++c) sum += decoded->Samples[i * size_t(channels) + size_t(c)];
            (*mono)[i] = sum / float(channels);
        }
        // Source frames per captured sample: a 48000 Hz file recorded at 16000 Hz advances 3 at a
        // time.
        const double step = double(decoded->Frequency) / double(_frequency);
        sample = [mono, step](std::int64_t _n) {
            // The remainder makes the file repeat. With a step of 0.5, sample 3 falls at 1.5,
            // halfway between frames 1 and 2.
            const double at = std::fmod(double(_n) * step, double(mono->size()));
            const size_t i = size_t(at);
            const float fraction = float(at - double(i));
            // The neighbour of the last frame is the first, which blends the seam and keeps the
            // index in range.
            const float a = (*mono)[i], b = (*mono)[(i + 1) % mono->size()];
            return a + (b - a) * fraction;
        };
    } else {
        // Any source other than "file" gets the tone. This is the phase step per sample: 1000 Hz
        // at 16000 Hz completes a cycle in 16 samples.
        const double w = 2.0 * std::numbers::pi * facts.ToneFrequency / double(_frequency);
        const float amplitude = facts.ToneAmplitude;
        sample = [w, amplitude](std::int64_t _n) { return amplitude * float(std::sin(w * double(_n))); };
    }
    return std::make_unique<SimulatedStream>(std::move(_capture), _frequency, _unscaledTime, std::move(sample));
}

} // namespace audio
