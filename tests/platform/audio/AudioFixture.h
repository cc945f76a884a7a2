#pragma once
// Audio test support: a stepped engine (the stepped output device pulls 800 frames a frame
// at 48 kHz), a recorder on the mix tap, WAV files built in memory, and sources on objects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/engine/SceneObject.h"
#include "support/EngineFixture.h"

namespace tessel_test {

// Everything the tap heard, with each block's frames and stream time.
struct MixRecording {
    struct Block {
        std::size_t Frames;
        double Time;
    };
    mutable std::mutex mutex;
    std::vector<float> Samples;
    std::vector<Block> Blocks;
    int Channels = 0;
    int SampleRate = 0;

    audio::MixTap Tap() {
        return [this](const float* _mix, std::size_t _frames, int _channels, int _rate, double _time) {
            std::lock_guard lock(mutex);
            Samples.insert(Samples.end(), _mix, _mix + _frames * std::size_t(_channels));
            Blocks.push_back({_frames, _time});
            Channels = _channels;
            SampleRate = _rate;
        };
    }
    std::size_t Frames() const {
        std::lock_guard lock(mutex);
        return Channels ? Samples.size() / std::size_t(Channels) : 0;
    }
    float At(std::size_t _frame, int _channel) const {
        std::lock_guard lock(mutex);
        return Samples.at(_frame * std::size_t(Channels) + std::size_t(_channel));
    }
};

// A WAV file: PCM at _bits (8, 16, 24, 32) or 32-bit float, interleaved _values.
inline std::vector<std::uint8_t> MakeWav(int _channels, int _rate, int _bits, bool _float, const std::vector<float>& _values) {
    std::vector<std::uint8_t> out;
    auto u32 = [&](std::uint32_t _v) { for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(_v >> (8 * i))); };
    auto u16 = [&](std::uint16_t _v) { out.push_back(std::uint8_t(_v)); out.push_back(std::uint8_t(_v >> 8)); };
    auto tag = [&](const char* _t) { out.insert(out.end(), _t, _t + 4); };
    const std::uint32_t dataSize = std::uint32_t(_values.size() * std::size_t(_bits / 8));
    tag("RIFF"); u32(4 + 8 + 16 + 8 + 4 + 8 + dataSize); tag("WAVE");
    tag("LIST"); u32(4); tag("INFO");  // a chunk the reader skips
    tag("fmt "); u32(16); u16(_float ? 3 : 1); u16(std::uint16_t(_channels)); u32(std::uint32_t(_rate));
    u32(std::uint32_t(_rate * _channels * _bits / 8)); u16(std::uint16_t(_channels * _bits / 8)); u16(std::uint16_t(_bits));
    tag("data"); u32(dataSize);
    for (float v : _values) {
        if (_float) {
            std::uint32_t bits;
            std::memcpy(&bits, &v, 4);
            u32(bits);
        } else if (_bits == 8) {
            out.push_back(std::uint8_t(std::lround(v * 127.f) + 128));
        } else {
            const double scale = std::ldexp(1.0, _bits - 1) - 1.0;
            const auto s = std::uint32_t(std::int32_t(std::llround(double(v) * scale)));
            for (int i = 0; i < _bits / 8; ++i) out.push_back(std::uint8_t(s >> (8 * i)));
        }
    }
    return out;
}

// A clip of _frames frames holding _value in every channel.
inline std::shared_ptr<audio::AudioClip> ConstantClip(int _frames, int _channels, int _rate, std::vector<float> _value) {
    auto clip = audio::AudioClip::Create("constant", _frames, _channels, _rate);
    std::vector<float> data;
    for (int i = 0; i < _frames; ++i) data.insert(data.end(), _value.begin(), _value.end());
    clip->SetData(data, 0);
    return clip;
}

class AudioTest : public EngineTest {
protected:
    // The engine's first frame is at time 0; after it, every step mixes 800 frames.
    AudioTest() { engine.Step(); }

    audio::AudioSystem& system = audio::AudioSystem::Current();
    MixRecording mix;

    void RecordMix() { system.AddMixTap(mix.Tap()); }

    audio::AudioListener* AddListener() {
        return engine::SceneObject::Create("Listener")->AddComponent<audio::AudioListener>();
    }

    // A source that does not play on its own.
    audio::AudioSource* AddSource(std::shared_ptr<audio::AudioClip> _clip, float _volume = 1.f, bool _loop = false) {
        auto* object = engine::SceneObject::Create("Source");
        auto* source = object->AddComponent<audio::AudioSource>();
        source->PlayOnAwake = false;
        source->Volume = _volume;
        source->Loop = _loop;
        source->SetClip(std::move(_clip));
        return source;
    }
};

} // namespace tessel_test
