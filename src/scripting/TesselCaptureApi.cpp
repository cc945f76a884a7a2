// The script API's capture and sharing, through src/capture: the album's refusals (unsafe
// prefixes, sources outside the app's storage, other file types) stay those of Screenshot.
// Pictures handed to a script are kept here until the script's domain is gone or the
// picture was destroyed (SaveToAlbum with _needToDestroy).
#include <memory>
#include <vector>

#include "capture/NativeShare.h"
#include "capture/RecordingManager.h"
#include "capture/Screenshot.h"
#include "capture/WatermarkManager.h"
#include "platform/engine/Errors.h"
#include "platform/engine/SceneObject.h"
#include "platform/script/ObjectHandles.h"
#include "platform/script/ScriptDomain.h"
#include "runtime/ARAlgorithmEntry.h"
#include "scripting/AddGetComponent.h"
#include "scripting/ApiMarshal.h"
#include "scripting/ScriptCallback.h"

namespace TesselModule::Runtime::Cores::API {
namespace {

using detail::Guarded;
using detail::NewString;
using detail::ToString;
using RecordCapture::Runtime::NativeShare;
using RecordCapture::Runtime::RecordingManager;
using RecordCapture::Runtime::Screenshot;

// The script knows the picture only by its id; the texture itself is owned here. Owner is weak, so
// a kept picture does not hold its domain in memory.
struct KeptPicture {
    std::weak_ptr<script::ScriptDomain> Owner;
    std::unique_ptr<render::Texture> Picture;
};

std::vector<KeptPicture>& KeptPictures() {
    static std::vector<KeptPicture> pictures;
    return pictures;
}

// Clears out old pictures, then stores the new one and returns its id, or 0 when there is no
// picture. The clearing happens only here, so the pictures of a finished domain stay until the
// next picture arrives, whichever script took it.
int32_t KeepForScript(std::weak_ptr<script::ScriptDomain> _owner, std::unique_ptr<render::Texture> _picture) {
    auto& kept = KeptPictures();
    std::erase_if(kept, [](const KeptPicture& _entry) {
        auto owner = _entry.Owner.lock();
        // IsDisposed is asked as well because others may still share ownership of a domain that
        // has been disposed.
        return !owner || owner->IsDisposed() || _entry.Picture->IsDestroyed();
    });
    if (!_picture) return 0;
    // Registered before the move, which empties _picture. The texture's address stays the same
    // when the vector grows, so the registered pointer remains good.
    const int32_t id = script::ObjectHandles::Register(_picture.get());
    kept.push_back({std::move(_owner), std::move(_picture)});
    return id;
}

render::Texture* TextureOf(int32_t _id) {
    // Throws instead of returning null, so callers may dereference the result.
    auto* texture = script::ObjectHandles::ResolveAs<render::Texture>(_id);
    if (!texture) throw engine::NullReferenceError("Tessel: the texture was destroyed or never existed");
    return texture;
}

void SharingImage(MonoString* _imagePath) { Guarded([&] { NativeShare::getInstance().ShareImage(ToString(_imagePath)); }); }
void SharingVideo(MonoString* _videoPath) { Guarded([&] { NativeShare::getInstance().ShareVideo(ToString(_videoPath)); }); }

void SetWatermark(int32_t _textureId) { Guarded([&] { WatermarkManager::SetWatermark(*TextureOf(_textureId)); }); }

void StartRecording() { Guarded([] { RecordingManager::GetRecording().StartRecording(); }); }

void StopRecording(MonoObject* _callback) {
    Guarded([&] {
        // The delegate is wrapped while the script's call is still running. The lambda can run
        // after this function has returned, when the raw _callback pointer might no longer point
        // at the object.
        RecordingManager::GetRecording().StopRecording([callback = ScriptCallback::Of(_callback)](const std::string& _path) {
            callback->Invoke({NewString(_path)});
        });
    });
}

void SaveToAlbum(MonoString* _prefix, int32_t _textureId, MonoBoolean _needToDestroy) {
    Guarded([&] { Screenshot::GetScreenShot().SaveToAlbum(ToString(_prefix), TextureOf(_textureId), _needToDestroy != 0); });
}

void SaveToFile(MonoString* _source, MonoString* _prefix) {
    Guarded([&] { Screenshot::GetScreenShot().SaveFileToAlbum(ToString(_source), ToString(_prefix)); });
}

// Runs as a routine of the experience entry, like the script's own routines.
void TakePicture(MonoBoolean _drawUI, MonoObject* _callback) {
    Guarded([&] {
        auto* entry = engine::SceneObject::FindObjectOfType<Cores::ARAlgorithmEntry>();
        if (!entry) throw engine::PreconditionError("Tessel.TakePicture: no experience entry component in the scene");
        // Asked for now, while the script is calling: when the picture is ready, no script call is
        // there to name the domain. The weak pointer lets the domain go in the meantime.
        std::weak_ptr<script::ScriptDomain> owner = Common::AddGetComponent::CallingDomain();
        auto done = [owner, callback = ScriptCallback::Of(_callback)](const std::string& _path,
                                                                      std::unique_ptr<render::Texture> _picture) {
            // Kept before the callback runs, so the script can use the id inside it. Without a
            // picture the callback still runs, with id 0.
            int32_t id = KeepForScript(owner, std::move(_picture));
            callback->Invoke({NewString(_path), &id});
        };
        entry->StartRoutine(Screenshot::GetScreenShot().ScreenshotRoutine(_drawUI != 0, std::move(done)));
    });
}

} // namespace

TESSEL_API_CALL(SharingImage);
TESSEL_API_CALL(SharingVideo);
TESSEL_API_CALL(SetWatermark);
TESSEL_API_CALL(StartRecording);
TESSEL_API_CALL(StopRecording);
TESSEL_API_CALL(SaveToAlbum);
TESSEL_API_CALL(SaveToFile);
TESSEL_API_CALL(TakePicture);

} // namespace TesselModule::Runtime::Cores::API
