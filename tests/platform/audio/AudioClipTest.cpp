/*
 * Checks audio clips from bytes to sound: decoding WAV and Ogg Vorbis, reading and writing
 * samples, and playing a clip loaded through the catalog. The decoding tests build their input in
 * memory or with ffmpeg and compare samples, or error texts for bad files. The last test packs WAV
 * files into a package, loads its catalog, lets an audio source fetch its clip by key, and
 * measures what reaches the mix.
 */
#include "AudioFixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>

#include "../catalog/CatalogTestSupport.h"
#include "platform/audio/AudioDecoders.h"

namespace {

using tessel_test::MakeWav;

// Interleaved left and right values: six values over two channels make the three sample frames
// expected below. Each is exact in binary, so the float case can demand equality.
const std::vector<float> kStereoValues{0.5f, -0.5f, 0.25f, -1.f, 0.f, 0.75f};

struct WavCase {
    const char* Name;
    int Bits;
    bool Float;
    // Slightly more than one quantisation step for the small formats: 1/120 against 1/128 for 8
    // bits, 1/32000 against 1/32768 for 16 bits.
    float Tolerance;
};

TEST(AudioClipDecoding, WavEncodingsDecodeToTheSameSamples) {
    for (const WavCase& c : {WavCase{"8-bit", 8, false, 1.f / 120}, WavCase{"16-bit", 16, false, 1.f / 32000},
                             WavCase{"24-bit", 24, false, 1e-6f}, WavCase{"32-bit", 32, false, 1e-6f},
                             WavCase{"float", 32, true, 0.f}}) {
        auto clip = audio::AudioClip::Decode("wav", MakeWav(2, 22050, c.Bits, c.Float, kStereoValues));
        ASSERT_TRUE(clip) << c.Name << ": " << clip.Error();
        EXPECT_EQ(clip.Value()->Channels(), 2) << c.Name;
        EXPECT_EQ(clip.Value()->Frequency(), 22050) << c.Name;
        EXPECT_EQ(clip.Value()->Samples(), 3) << c.Name;
        std::vector<float> data(6);
        ASSERT_TRUE(clip.Value()->GetData(data, 0));
        for (std::size_t i = 0; i < data.size(); ++i)
            EXPECT_NEAR(data[i], kStereoValues[i], c.Tolerance) << c.Name << " value " << i;
    }
}

TEST(AudioClipDecoding, BrokenOrUnknownFilesAreRefusedWithAReason) {
    auto wav = MakeWav(1, 8000, 16, false, {0.1f, 0.2f});
    auto truncated = wav;
    // Two 16-bit mono samples take 4 bytes; with 3 bytes cut off, the sizes stated in the file no
    // longer fit it.
    truncated.resize(truncated.size() - 3);
    auto adpcm = wav;
    // Offset 32 is 12 bytes of RIFF header, 12 of LIST chunk and 8 of fmt chunk header. The tag is
    // little-endian, so changing its low byte from 1 (PCM) to 2 makes it ADPCM.
    adpcm[32] = 2;  // format tag of the fmt chunk (after RIFF header and the 12-byte LIST chunk)
    const std::vector<std::uint8_t> noise{'n', 'o', 'p', 'e', 0, 1, 2, 3};
    // Has the right Ogg signature and nothing valid after it, so it is refused with a different
    // reason than the unknown bytes above.
    const std::vector<std::uint8_t> fakeOgg{'O', 'g', 'g', 'S', 0, 0, 0, 0, 0};
    struct Case {
        const char* Name;
        std::vector<std::uint8_t> Bytes;
        const char* Error;
    };
    for (const Case& c : {Case{"truncated", truncated, "runs past the end of the file"},
                          Case{"adpcm", adpcm, "is not supported"},
                          Case{"unknown", noise, "is not an audio file of a known format (WAV, Ogg Vorbis)"},
                          Case{"fake ogg", fakeOgg, "is not an Ogg Vorbis stream"}}) {
        auto clip = audio::AudioClip::Decode("bad", c.Bytes);
        ASSERT_FALSE(clip) << c.Name;
        EXPECT_NE(clip.Error().find(c.Error), std::string::npos) << c.Name << ": " << clip.Error();
        // The name given to Decode must open the message, so that a log line tells which clip was
        // bad.
        EXPECT_EQ(clip.Error().rfind("audio clip 'bad': ", 0), 0u) << clip.Error();
    }
}

// Encodes one second of a 440 Hz sine (amplitude 0.5) with ffmpeg's Vorbis encoder.
std::vector<std::uint8_t> EncodeOggSine(const std::filesystem::path& _folder) {
    const auto file = _folder / "sine.ogg";
    const std::string command = "ffmpeg -nostdin -loglevel error -f lavfi -i 'aevalsrc=0.5*sin(440*2*PI*t):s=44100:d=1' "
                                "-c:a libvorbis -q:a 6 '" + file.string() + "'";
    // Needs ffmpeg with libvorbis on the machine; without it the test fails here instead of being
    // skipped.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return tessel_test::ReadBytes(file);
}

TEST(AudioClipDecoding, OggVorbisDecodesToTheEncodedTone) {
    tessel_test::TempDir dir;
    auto clip = audio::AudioClip::Decode("sine", EncodeOggSine(dir.Path()));
    ASSERT_TRUE(clip) << clip.Error();
    EXPECT_EQ(clip.Value()->Channels(), 1);
    EXPECT_EQ(clip.Value()->Frequency(), 44100);
    EXPECT_NEAR(clip.Value()->Length(), 1.f, 0.01f);
    std::vector<float> data(std::size_t(clip.Value()->Samples()));
    ASSERT_TRUE(clip.Value()->GetData(data, 0));
    // The tone's rate and level survive the lossy codec: count rising zero crossings and peaks.
    int crossings = 0;
    float peak = 0.f;
    // Skips the first 1000 samples, clear of the clip's start, then covers half a second: 440 Hz x
    // 0.5 s gives 220 rising crossings, with 2 to spare for the edges.
    for (std::size_t i = 1000; i < 1000 + 44100 / 2; ++i) {
        if (data[i - 1] < 0.f && data[i] >= 0.f) ++crossings;
        peak = std::max(peak, std::abs(data[i]));
    }
    EXPECT_NEAR(crossings, 220, 2);
    EXPECT_NEAR(peak, 0.5f, 0.03f);
}

TEST(AudioClipData, GetAndSetWrapAroundTheEndAndUnloadedDataIsRefused) {
    auto clip = audio::AudioClip::Create("c", 4, 1, 1000);
    // 4 samples at 1000 Hz last 0.004 seconds.
    EXPECT_FLOAT_EQ(clip->Length(), 0.004f);
    const std::vector<float> values{1, 2, 3};
    // Writing from offset 2 puts 1 and 2 at indices 2 and 3, then wraps 3 to index 0. Index 1 is
    // never written and stays 0, hence 3, 0, 1, 2.
    ASSERT_TRUE(clip->SetData(values, 2));
    std::vector<float> read(4);
    ASSERT_TRUE(clip->GetData(read, 0));
    EXPECT_EQ(read, (std::vector<float>{3, 0, 1, 2}));
    // Only the data wraps, not the offset: 4 is one past the last sample and is refused.
    EXPECT_FALSE(clip->GetData(read, 4));
    clip->UnloadAudioData();
    EXPECT_FALSE(clip->IsLoaded());
    EXPECT_FALSE(clip->GetData(read, 0));
    EXPECT_THROW(audio::AudioClip::Create("empty", 0, 1, 1000), engine::PreconditionError);
}

// A template's source with a catalog "audio" key loads, decodes and plays it on awake.
class AudioAssetTest : public tessel_test::CatalogTest {};

TEST_F(AudioAssetTest, ASourceLoadsItsClipFromTheCatalogAndPlaysOnAwake) {
    catalog::CatalogDocument doc;
    // 4800 samples at 48000 Hz are a tenth of a second at a constant 0.5, so the loudest mixed
    // value is known in advance.
    const auto wav = MakeWav(1, 48000, 16, false, std::vector<float>(4800, 0.5f));
    // The broken file has RIFF and WAVE where a WAV file has them, so it gets as far as the WAV
    // decoder and fails there.
    doc.Packages.push_back(tessel_test::BuildPackage(
        dir / "packages", "sounds",
        {catalog::PackageFile{"beep.wav", wav}, catalog::PackageFile::FromText("broken.wav", "RIFF....WAVEjunk")}));
    doc.Assets = {{"Beep", "audio", "sounds", "beep.wav"}, {"Broken", "audio", "sounds", "broken.wav"}};
    auto catalogLoad = system.LoadContentCatalogAsync(tessel_test::WriteCatalog(dir / "packages/sounds.json", doc).string());
    Wait(catalogLoad);
    ASSERT_EQ(catalogLoad.Status(), catalog::OperationStatus::Succeeded) << catalogLoad.OperationException();

    tessel_test::MixRecording mix;
    // The tap is added before the source wakes, so the recording cannot miss the clip's start.
    audio::AudioSystem::Current().AddMixTap(mix.Tap());
    engine::SceneObject::Create("Ears")->AddComponent<audio::AudioListener>();
    // As a template sets the fields before the instance wakes.
    auto* object = engine::SceneObject::Create("Speaker");
    object->SetActive(false);
    auto* source = object->AddComponent<audio::AudioSource>();
    source->ClipAsset.Key = "Beep";
    object->SetActive(true);
    ASSERT_TRUE(StepUntil([&] { return source->IsPlaying(); })) << "the clip never started";
    ASSERT_NE(source->GetClip(), nullptr);
    EXPECT_EQ(source->GetClip()->Samples(), 4800);
    // Waits for the clip to end before the recording is searched for its peak.
    ASSERT_TRUE(StepUntil([&] { return !source->IsPlaying(); }));
    float loudest = 0.f;
    for (std::size_t f = 0; f < mix.Frames(); ++f) loudest = std::max(loudest, mix.At(f, 0));
    EXPECT_NEAR(loudest, 0.5f, 1e-4);

    auto* brokenObject = engine::SceneObject::Create("Broken");
    brokenObject->SetActive(false);
    auto* broken = brokenObject->AddComponent<audio::AudioSource>();
    broken->ClipAsset.Key = "Broken";
    brokenObject->SetActive(true);
    // Waits for loading to finish rather than for playback, which never starts for a clip that
    // cannot be decoded.
    ASSERT_TRUE(StepUntil([&] { return !broken->IsLoadingClip(); }));
    EXPECT_EQ(broken->GetClip(), nullptr);
    // The message nests from the outside in: the source's object, the catalog key, then the
    // decoder's own text, which carries the key as the clip's name.
    EXPECT_TRUE(log.ContainsPart(engine::LogLevel::Error, "audio::AudioSource 'Broken': clip 'Broken': audio clip 'Broken': WAV"));
}

} // namespace
