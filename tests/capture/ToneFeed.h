#pragma once
// A stand-in for the audio output's mix: a playing 440 Hz clip, stereo at 48 kHz, produced on
// its own thread in blocks of 480 frames up to the engine time the test publishes (so the
// sound keeps pace with a stepped engine, as the output device keeps pace with real time).
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "capture/AudioFeed.h"

namespace tessel_test {

class ToneFeed final : public RecordCapture::Runtime::AudioFeed {
public:
    static constexpr int Rate = 48000;
    static constexpr int ChannelCount = 2;
    static constexpr size_t Block = 480;

    ToneFeed() : worker([this] { Run(); }) {}
    ~ToneFeed() override {
        running = false;
        worker.join();
    }

    void Publish(double _engineSeconds) { published = _engineSeconds; }
    // Until the blocks up to the published time were handed to the taps (a loaded machine
    // may hold the thread back; the real output device keeps pace with real time instead).
    void WaitCaughtUp() const {
        while (running && double(produced + Block) / Rate <= published) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

    std::uint64_t AddTap(Tap _tap) override {
        std::lock_guard lock(mutex);
        taps.emplace(++lastId, std::move(_tap));
        return lastId;
    }
    void RemoveTap(std::uint64_t _id) override {
        std::lock_guard lock(mutex);
        taps.erase(_id);
    }
    int SampleRate() const override { return Rate; }
    int Channels() const override { return ChannelCount; }

private:
    void Run() {
        std::vector<float> block(Block * ChannelCount);
        while (running) {
            while (double(produced + Block) / Rate <= published) {
                for (size_t i = 0; i < Block; ++i) {
                    const float v = 0.3f * float(std::sin(2.0 * M_PI * 440.0 * double(produced + i) / Rate));
                    block[i * 2] = v;
                    block[i * 2 + 1] = v;
                }
                std::lock_guard lock(mutex);
                for (auto& [id, tap] : taps) tap(block.data(), Block, ChannelCount, Rate, double(produced) / Rate);
                produced += Block;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::mutex mutex;
    std::map<std::uint64_t, Tap> taps;
    std::uint64_t lastId = 0;
    std::atomic<double> published{0.0};
    std::atomic<uint64_t> produced{0};
    std::atomic<bool> running{true};
    std::thread worker;
};

} // namespace tessel_test
