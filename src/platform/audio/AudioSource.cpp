/*
 * Drives one mixer voice from a scene component. Awake obtains the voice, Play hands it the clip
 * or stream, Update sends the current settings each frame, and OnDestroy gives it back. The clip
 * may come from code or from an asynchronous catalog load, whose completion handler starts
 * playback if the source is still waiting for it. Teardown and queries use TryCurrent, so they
 * work without an audio system, while Awake and Play require one.
 */
#include "platform/audio/AudioSource.h"

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioStream.h"
#include "platform/audio/AudioSystem.h"
#include "platform/catalog/CatalogSystem.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"

namespace audio {

void AudioSource::DescribeType(engine::TypeBuilder<AudioSource>& _type) {
    _type.Base<engine::Behaviour>()
        .Field("ClipAsset", &AudioSource::ClipAsset)
        .Field("Volume", &AudioSource::Volume)
        .Field("Loop", &AudioSource::Loop)
        .Field("PlayOnAwake", &AudioSource::PlayOnAwake)
        .Method("Play", &AudioSource::Play)
        .Method("Stop", &AudioSource::Stop);
}

void AudioSource::Awake() { voice = AudioSystem::Current().Mixer().AddVoice(); }

void AudioSource::OnEnable() {
    // clipLoad stays set after the load ends, even a failed one, so enabling the source again does
    // not load a second time.
    if (!ClipAsset.IsEmpty() && !clip && !clipLoad) LoadClipAsset();
    // When the clip is still loading there is nothing to play yet, and the completion handler in
    // LoadClipAsset calls Play instead.
    if (PlayOnAwake && (clip || stream)) Play();
}

void AudioSource::Update() {
    if (AudioSystem* system = AudioSystem::TryCurrent()) system->Mixer().Update(voice, Settings());
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::OnDestroy() {
    // The handle is held until now to keep the loaded asset in use; the check avoids releasing it
    // twice.
    if (clipLoad && !clipLoad->IsReleased()) clipLoad->Release();
    clipLoad.reset();
    if (AudioSystem* system = AudioSystem::TryCurrent()) system->Mixer().RemoveVoice(voice);
}

void AudioSource::SetClip(std::shared_ptr<AudioClip> _clip) {
    // Playback does not resume by itself with the new clip; the caller has to call Play.
    Stop();
    clip = std::move(_clip);
}

void AudioSource::SetStream(std::shared_ptr<AudioStream> _stream) {
    Stop();
    stream = std::move(_stream);
}

void AudioSource::Play() {
    if (!IsActiveAndEnabled()) {
        engine::Log::Warning("Can not play a disabled audio source");
        return;
    }
    // The stream takes precedence. The clip must be passed as null then, because the mixer reads
    // the clip when a voice has both.
    AudioSystem::Current().Mixer().Play(voice, stream ? nullptr : clip, stream, Settings());
}

void AudioSource::Stop() {
    if (AudioSystem* system = AudioSystem::TryCurrent()) system->Mixer().Stop(voice);
}

bool AudioSource::IsPlaying() const {
    AudioSystem* system = AudioSystem::TryCurrent();
    return system && system->Mixer().IsPlaying(voice);
}

float AudioSource::GetTime() const {
    AudioSystem* system = AudioSystem::TryCurrent();
    if (!system || !clip) return 0.f;
    // The mixer counts in clip frames, so frame 22050 of a 44100 Hz clip is 0.5 seconds.
    return float(system->Mixer().PlaybackFrame(voice) / double(clip->Frequency()));
}

bool AudioSource::IsLoadingClip() const { return clipLoad && !clipLoad->IsDone(); }

void AudioSource::LoadClipAsset() {
    catalog::CatalogSystem& catalogs = catalog::CatalogSystem::Current();
    // An object made from a template resolves its key relative to that template; otherwise the key
    // is looked up directly in the catalogs.
    const catalog::TemplateAsset* from = catalogs.FindInstanceTemplate(*GetSceneObject());
    // The load can finish after this source was destroyed, so the handler holds a Ref and checks
    // it instead of capturing this.
    engine::Ref<AudioSource> self(this);
    const std::string where = "audio::AudioSource '" + GetSceneObject()->GetPath() + "': clip '" + ClipAsset.Key + "'";
    auto handle = from ? catalogs.LoadReferencedAssetAsync<catalog::AudioAsset>(*from, ClipAsset)
                       : catalogs.LoadAssetAsync<catalog::AudioAsset>(ClipAsset.Key);
    clipLoad = std::make_shared<catalog::AnyOperationHandle>(handle);
    handle.Completed([self, where](const auto& _done) {
        AudioSource* source = self.Get();
        if (!source) return;
        auto fail = [&where](const std::string& _error) { engine::Log::Error(where + ": " + _error); };
        if (_done.Status() != catalog::OperationStatus::Succeeded) return fail(_done.OperationException());
        const catalog::AudioAsset* asset = _done.Result().Get();
        // A load can succeed while its audio failed to decode, so the clip is checked separately
        // and the asset's decode error is logged.
        if (!asset || !asset->GetClip()) return fail(asset ? asset->GetDecodeError() : "the clip is gone");
        if (source->clip) return;  // code set one meanwhile
        source->clip = asset->GetClip();
        // A source disabled meanwhile plays on its next enable instead, and a stream set meanwhile
        // is not restarted by the clip's arrival.
        if (source->PlayOnAwake && source->IsActiveAndEnabled() && !source->stream) source->Play();
    });
}

} // namespace audio
