/*
 * Records from a PulseAudio server on a thread. Open makes the connection and hands it to a
 * PulseStream, which owns it from then on. The thread alternates a blocking read with a write to
 * the capture until the stream is destroyed, the capture stops recording or a read fails.
 */
#include "platform/audio/PulseAudioMicrophone.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/audio/detail/MicrophoneCapture.h"
#include "platform/engine/Log.h"

namespace audio {

namespace {

class PulseStream final : public MicrophoneStream {
public:
    PulseStream(pa_simple* _stream, int _frequency, std::shared_ptr<detail::MicrophoneCapture> _capture)
        : stream(_stream), capture(std::move(_capture)) {
        // Started in the constructor's body, when running, declared after the stream and the
        // capture, is already true.
        thread = std::thread([this, _frequency] {
            // One hundredth of a second of mono samples: 480 at 48000 Hz.
            std::vector<float> block(size_t(_frequency / 100));
            while (running && capture->IsRecording()) {
                int error = 0;
                if (pa_simple_read(stream, block.data(), block.size() * sizeof(float), &error) < 0) {
                    engine::Log::Error(std::string("audio: PulseAudio recording failed: ") + pa_strerror(error));
                    // Ends the capture too, so it does not pass for a live recording that nothing
                    // feeds.
                    capture->Finish();
                    break;
                }
                capture->Write(block.data(), int(block.size()));
            }
        });
    }
    ~PulseStream() override {
        running = false;
        thread.join();  // a read returns within its 10 ms block
        // Freed after the join, because the thread reads from this connection.
        pa_simple_free(stream);
    }

private:
    pa_simple* stream;
    std::shared_ptr<detail::MicrophoneCapture> capture;
    std::atomic<bool> running{true};
    std::thread thread;
};

} // namespace

std::unique_ptr<MicrophoneStream> PulseAudioMicrophone::Open(const std::string&, int _frequency, double,
                                                             std::shared_ptr<detail::MicrophoneCapture> _capture,
                                                             std::string& _error) {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(_frequency), 1};
    int code = 0;
    // The null server and source names select PulseAudio's defaults.
    pa_simple* stream = pa_simple_new(nullptr, "Tessel", PA_STREAM_RECORD, nullptr, "microphone", &spec, nullptr,
                                      nullptr, &code);
    if (!stream) {
        _error = pa_strerror(code);
        return nullptr;
    }
    return std::make_unique<PulseStream>(stream, _frequency, std::move(_capture));
}

} // namespace audio
