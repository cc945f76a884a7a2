/*
 * Plays a video into a texture by asking a decoder, which works on its own thread, for the frames
 * due at the current playback time. Prepare creates the decoder; its callbacks post to the
 * main-thread queue, where Opened builds the texture or Failed resets the player. From then on
 * Update advances the time, shows the newest due frame and detects the end, which ReachEnd turns
 * into a loop or a stop. A shared flag, alive, is replaced with each new decoder so that results
 * posted by an old one are ignored.
 */
#include "platform/media/VideoPlayer.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/MeshRenderer.h"
#include "platform/settings/Settings.h"

namespace media {
namespace {

constexpr const char* SystemCaFile = "/etc/ssl/certs/ca-certificates.crt";

// FFmpeg's TLS takes one CA file: with extra certificates configured, the system store and
// the extras are joined into one bundle for this process; without, the system store is used.
std::string CaBundleFile() {
    const std::vector<std::string> extras = settings::Settings::Current().GetList("ExtraCaCertificates");
    if (extras.empty()) return {};
    std::ostringstream bundle;
    for (const std::string& file : std::vector<std::string>{SystemCaFile} ) {
        std::ifstream in(file, std::ios::binary);
        // The added newline keeps the end marker of one certificate file from running into the
        // start marker of the next when a file lacks a final line break.
        if (in) bundle << in.rdbuf() << '\n';
    }
    for (const std::string& file : extras) {
        std::ifstream in(file, std::ios::binary);
        // An unreadable extra is skipped, so it costs only the connections that depend on it.
        if (!in) {
            engine::Log::Warning("VideoPlayer: cannot read the CA certificate file " + file);
            continue;
        }
        bundle << in.rdbuf() << '\n';
    }
    // The process id keeps parallel processes from overwriting each other's bundle. Within one
    // process the file is rewritten on each call.
    const auto path = std::filesystem::temp_directory_path() / ("tessel-video-ca-" + std::to_string(getpid()) + ".pem");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bundle.str();
    return path.string();
}

// A relative address names a file of the content server: it is resolved against the
// settings' ContentBaseUrl when that is set, else taken as a local path.
std::string Resolve(const std::string& _url) {
    // Anything with a scheme, and absolute paths, pass through unchanged.
    if (_url.empty() || _url.find("://") != std::string::npos || _url.front() == '/') return _url;
    std::string base = settings::Settings::Current().Get("ContentBaseUrl");
    if (base.empty()) return _url;
    // Adds the slash only when missing, so base media and media/ both turn clip.mp4 into
    // media/clip.mp4.
    if (base.back() != '/') base += '/';
    return base + _url;
}

} // namespace

// Templates refer to the fields by these strings, so renaming one breaks existing templates.
void VideoPlayer::DescribeType(engine::TypeBuilder<VideoPlayer>& _type) {
    _type.Field("Url", &VideoPlayer::Url)
        .Field("PlayOnAwake", &VideoPlayer::PlayOnAwake)
        .Field("IsLooping", &VideoPlayer::IsLooping)
        .Method("Play", &VideoPlayer::Play)
        .Method("Pause", &VideoPlayer::Pause)
        .Method("Stop", &VideoPlayer::Stop);
}

VideoPlayer::VideoPlayer() = default;
VideoPlayer::~VideoPlayer() = default;

// Its result is passed to the decoder as the wait flag: stepped runs block for a frame, real-time
// runs take what is ready.
bool VideoPlayer::Stepped() const { return engine::Engine::Current().GetClock().Mode() == engine::ClockMode::Stepped; }

// An empty Url is quietly skipped here, while an explicit Play reports it as an error.
void VideoPlayer::Awake() {
    if (PlayOnAwake && !Url.empty()) Play();
}

void VideoPlayer::Prepare() {
    engine::RequireMainThread("media::VideoPlayer::Prepare");
    // Also true while the address is still being opened, so repeated calls do not restart it.
    // After a failure decoder is null and the same Url is tried again.
    if (decoder && openedUrl == Url) return;
    decoder.reset();  // joins the old thread; its posted callbacks see the old token
    if (alive) *alive = false;
    // The flag is read and written on the main thread only; the decoding thread merely carries the
    // pointer along, so a plain bool is enough.
    alive = std::make_shared<bool>(true);
    prepared = false;
    frame = -1;
    time = shownTime = 0.0;
    info = {};
    openedUrl = Url;

    engine::MainThreadQueue& queue = engine::Engine::Current().GetQueue();
    detail::VideoDecoder::Callbacks callbacks;
    callbacks.Opened = [this, token = alive, &queue](const detail::VideoInfo& _info) {
        queue.Post([this, token, _info] {
            if (*token) Opened(_info);
        });
    };
    callbacks.Failed = [this, token = alive, &queue](const std::string& _message) {
        queue.Post([this, token, _message] {
            if (*token) Failed(_message);
        });
    };
    if (Url.empty()) {
        // Goes through the queue like a real failure, so ErrorReceived is raised after Prepare has
        // returned, not inside it.
        callbacks.Failed("no address to play");
        return;
    }
    const std::string address = Resolve(Url);
    detail::DecoderOptions options;
    if (address.rfind("https://", 0) == 0) options.CaFile = CaBundleFile();
    // The sink is fixed when the decoder is built, hence a change by SetAudioSink waits for the
    // next one.
    decoder = std::make_unique<detail::VideoDecoder>(address, std::move(options), std::move(callbacks),
                                                      audioSink ? audioSink : sound.Sink());
}

void VideoPlayer::Opened(const detail::VideoInfo& _info) {
    info = _info;
    // A texture of the right size is kept, so references to it stay valid across videos of equal
    // size.
    if (!texture || texture->Width() != info.Width || texture->Height() != info.Height) {
        texture = render::Texture::Create(info.Width, info.Height, render::TextureFormat::RGBA32, false);
        texture->SetName("VideoPlayer " + GetSceneObject()->GetName());
    }
    if (auto* renderer = GetSceneObject()->GetComponent<render::MeshRenderer>())
        renderer->GetMaterial()->MainTexture = engine::Ref<render::Texture>(texture.get());
    prepared = true;
    // The first frame is on the texture when the player starts.
    if (auto first = decoder->Next(0.0, true)) Show(*first);
    Prepared(*this);
}

// Clears the state before raising the event, so a handler finds an idle player and may set another
// Url and play again.
void VideoPlayer::Failed(const std::string& _message) {
    engine::Log::Error("VideoPlayer: " + _message);
    decoder.reset();
    prepared = false;
    playing = false;
    ErrorReceived(*this, _message);
}

void VideoPlayer::Play() {
    engine::RequireMainThread("media::VideoPlayer::Play");
    Prepare();
    // May become true before the video is open; Update holds the time still until prepared is set.
    playing = decoder != nullptr;
}

void VideoPlayer::Pause() {
    playing = false;
    sound.Pause();
}

// Resets the counters even while the video is still opening. Once prepared, it also rewinds the
// decoder, discards queued sound and waits for the first frame, which sets frame again through
// Show.
void VideoPlayer::Stop() {
    playing = false;
    time = shownTime = 0.0;
    frame = -1;
    sound.Pause();
    if (decoder && prepared) {
        decoder->Restart();
        sound.Clear();
        if (auto first = decoder->Next(0.0, true)) Show(*first);
    }
}

void VideoPlayer::StepForward() {
    if (!decoder || !prepared) return;
    playing = false;
    // No time limit is given, so the next frame comes however far ahead it lies, and the call
    // waits for it.
    if (auto next = decoder->Next(std::nullopt, true)) {
        Show(*next);
        // Moves the clock along so that Play continues from the frame shown.
        time = next->Time;
    }
}

void VideoPlayer::Show(detail::DecodedFrame& _frame) {
    // The byte count must match the texture before loading; index and time are updated either way.
    if (texture && _frame.Rgba.size() == size_t(texture->Width()) * size_t(texture->Height()) * 4) {
        texture->LoadRawData(_frame.Rgba);
        texture->Apply(false);
    }
    frame = _frame.Index;
    shownTime = _frame.Time;
}

void VideoPlayer::Update() {
    // Runs before the early return so that the speaker is also stopped when the player is not
    // playing.
    if (!audioSink) sound.Follow(*GetSceneObject(), playing && prepared);
    if (!playing || !prepared || !decoder) return;
    time += engine::Engine::Current().GetClock().DeltaTime();
    const bool wait = Stepped();
    std::optional<detail::DecodedFrame> latest;
    while (auto next = decoder->Next(time, wait)) latest = std::move(next);
    // The loop takes every due frame but only the last is uploaded: with 60 frames per second and
    // a delta of 50 ms, three are due and two are skipped.
    if (latest) Show(*latest);
    const double frameLength = info.FrameRate > 0.0 ? 1.0 / info.FrameRate : 0.0;
    // The last frame stays for its full length: at 25 frames per second, one shown at 9.96 s ends
    // at 10.0 s. The small tolerance absorbs rounding in the summed deltas, which could otherwise
    // delay the end by one update.
    if (decoder->IsDrained() && time + 5e-7 >= shownTime + frameLength) ReachEnd();
}

void VideoPlayer::ReachEnd() {
    if (IsLooping) {
        const double length = shownTime + (info.FrameRate > 0.0 ? 1.0 / info.FrameRate : 0.0);
        // Carries the overshoot into the next round: a time of 10.01 s in a 10 s video continues
        // at 0.01 s. The lower bound covers an end reached slightly early through the tolerance.
        time = length > 0.0 ? std::max(0.0, time - length) : 0.0;
        decoder->Restart();
        if (auto first = decoder->Next(time, Stepped())) Show(*first);
    } else {
        playing = false;
    }
    // Raised last, so a handler sees the state after the loop or stop.
    LoopPointReached(*this);
}

void VideoPlayer::OnDestroy() {
    // Silences callbacks that are already queued; resetting the decoder then joins its thread, so
    // no new ones follow.
    if (alive) *alive = false;
    decoder.reset();
    sound.Pause();
    playing = false;
}

} // namespace media
