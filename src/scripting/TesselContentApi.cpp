// The script API's content: loads by catalog name completed into the script's awaitable
// (TesselTask) on the main thread, instances registered as engine-made, and interface
// elements placed in the app's main canvas.
#include <exception>
#include <memory>
#include <string>

#include "content/AssetsLoader.h"
#include "platform/catalog/Asset.h"
#include "platform/catalog/SpriteAtlas.h"
#include "platform/catalog/TemplateAsset.h"
#include "platform/catalog/TextureAsset.h"
#include "platform/render/Texture.h"
#include "platform/engine/Errors.h"
#include "platform/engine/RectTransform.h"
#include "platform/script/ObjectHandles.h"
#include "platform/script/ValueTypes.h"
#include "scripting/ApiMarshal.h"
#include "scripting/ScriptCallback.h"
#include "ui_framework/Managements/MainCanvas.h"

namespace TesselModule::Runtime::Cores::API {
namespace {

using Commom::AssetsLoader;
using detail::Guarded;
using detail::NewString;
using detail::ToString;
using script::ObjectHandles;

// Picks the object whose id the script gets. For most assets that is the asset itself, with const
// cast away for Register; the overload for TextureAsset is the better match and gives the texture
// inside it, so an id from LoadTexture can go to calls that resolve a render::Texture, such as
// SetWatermark.
engine::Object* ScriptObjectOf(const engine::Object* _asset) { return const_cast<engine::Object*>(_asset); }
engine::Object* ScriptObjectOf(const catalog::TextureAsset* _asset) { return _asset->GetTexture(); }

// Calls _done(id, null) with the loaded asset, or _done(0, error text) when the load failed.
template <class Asset>
engine::Task<> Deliver(engine::Task<engine::Ref<Asset>> _load, std::shared_ptr<const ScriptCallback> _done) {
    int32_t id = 0;
    std::string error;
    // A flag of its own, because an exception with an empty text must still count as a failure.
    bool failed = false;
    try {
        engine::Ref<Asset> asset = co_await std::move(_load);
        // A load can end without an exception and still give an empty reference; throwing here
        // sends that case down the same path as a failed load.
        if (!asset) throw engine::NullReferenceError("the loaded asset is gone");
        id = ObjectHandles::Register(ScriptObjectOf(asset.Get()));
    } catch (const std::exception& _error) {
        failed = true;
        error = _error.what();
    }
    // Called outside the try block, so an exception from the script's callback is not taken for a
    // failed load and the callback is not called a second time. The error string is created only
    // now, so no managed pointer is held across the wait.
    _done->Invoke({&id, failed ? NewString(error) : nullptr});
}

template <class Asset>
void Load(engine::Task<engine::Ref<Asset>> (*_load)(std::string), MonoString* _name, MonoObject* _done) {
    // The name and the callback are converted before Deliver starts, so its frame carries no raw
    // managed pointers across the load.
    Guarded([&] { Deliver(_load(ToString(_name)), ScriptCallback::Of(_done)); });
}

// The loader's signature decides Asset. A further kind of asset needs a function like these and
// its registration below, plus a ScriptObjectOf overload if the script should get something other
// than the asset.
void LoadGameObject(MonoString* _name, MonoObject* _done) { Load(&AssetsLoader::LoadGameObject, _name, _done); }
void LoadTextAsset(MonoString* _name, MonoObject* _done) { Load(&AssetsLoader::LoadTextAsset, _name, _done); }
void LoadTexture(MonoString* _name, MonoObject* _done) { Load(&AssetsLoader::LoadTexture, _name, _done); }
void LoadSpriteAtlas(MonoString* _name, MonoObject* _done) { Load(&AssetsLoader::LoadSpriteAtlas, _name, _done); }

// A failed instantiation skips the callback and ends as an unhandled (logged) task error.
engine::Task<> InstanceAndHandOver(std::string _name, std::shared_ptr<const ScriptCallback> _callback) {
    engine::Ref<engine::SceneObject> instance = co_await AssetsLoader::InstanceGameObject(std::move(_name));
    int32_t id = ObjectHandles::Register(instance.Get());
    _callback->Invoke({&id});
}

void InstanceFromPackage(MonoString* _name, MonoObject* _callback) {
    Guarded([&] { InstanceAndHandOver(ToString(_name), ScriptCallback::Of(_callback)); });
}

int32_t CreateEmptyGameObject(MonoString* _name) {
    return Guarded([&] { return ObjectHandles::Register(AssetsLoader::CreateEmptyGameObject(ToString(_name))); });
}

// A loaded template or a live object, cloned as a root registered as engine-made.
engine::SceneObject* Clone(int32_t _templateId) {
    // The casts turn null into null, so an id that resolves to nothing ends in the same exception
    // as the id of, say, a texture.
    engine::Object* original = ObjectHandles::Resolve(_templateId);
    if (auto* asset = dynamic_cast<catalog::TemplateAsset*>(original)) return AssetsLoader::InstanceGameObject(asset);
    if (auto* object = dynamic_cast<engine::SceneObject*>(original)) return AssetsLoader::InstanceGameObject(object);
    throw engine::NullReferenceError("Tessel: the template is not a loaded template or scene object");
}

int32_t InstanceGameObject(int32_t _templateId, const script::Vector3* _position, const script::Quaternion* _rotation,
                           int32_t _parentId) {
    return Guarded([&] {
        engine::SceneObject* clone = Clone(_templateId);
        engine::Transform* transform = clone->GetTransform();
        // The parent is optional: an id that does not resolve to a Transform leaves the clone a
        // root. Position and rotation are set after SetParent, so they hold whatever reparenting
        // did to them.
        if (auto* parent = ObjectHandles::ResolveAs<engine::Transform>(_parentId)) transform->SetParent(parent, true);
        transform->SetPosition(script::ToGlm(*_position));
        transform->SetRotation(script::ToGlm(*_rotation));
        return ObjectHandles::Register(clone);
    });
}

// z of _position is ignored: the element sits at the anchored position (x, y) of the canvas.
int32_t CreateUIElement(int32_t _templateId, const script::Vector3* _position, const script::Quaternion* _rotation) {
    return Guarded([&] {
        auto* canvas = Kiln_UIFramework::Runtime::Managements::MainCanvas::Root.Get();
        // Checked before Clone, so that a missing canvas leaves no stray object in the scene.
        if (!canvas) throw engine::PreconditionError("Tessel.CreateUIElement: the app has no main canvas");
        engine::RectTransform* canvasRect = canvas->RectTransform.Get();
        // The canvas's own reference may be unset; the transform of its scene object then stands
        // in.
        if (!canvasRect) canvasRect = dynamic_cast<engine::RectTransform*>(canvas->GetSceneObject()->GetTransform());
        engine::SceneObject* clone = Clone(_templateId);
        auto* rect = dynamic_cast<engine::RectTransform*>(clone->GetTransform());
        if (!rect) throw engine::PreconditionError("Tessel.CreateUIElement: \"" + clone->GetName() + "\" is not an interface element");
        rect->SetParent(canvasRect, true);
        // Set after SetParent, so that no scale left by the template or the reparenting remains.
        // Under a canvas scaled by 2 the element is then drawn at scale 2.
        rect->SetLocalScale({1.f, 1.f, 1.f});
        rect->SetAnchoredPosition({_position->X, _position->Y});
        rect->SetRotation(script::ToGlm(*_rotation));
        return ObjectHandles::Register(clone);
    });
}

MonoString* TextAssetGetText(int32_t _id) {
    return Guarded([&] {
        auto* asset = ObjectHandles::ResolveAs<catalog::TextAsset>(_id);
        // A missing asset gives the script a null string, not an exception as in Clone.
        return asset ? NewString(std::string(asset->GetText())) : nullptr;
    });
}

} // namespace

TESSEL_API_CALL(LoadGameObject);
TESSEL_API_CALL(LoadTextAsset);
TESSEL_API_CALL(LoadTexture);
TESSEL_API_CALL(LoadSpriteAtlas);
TESSEL_API_CALL(InstanceFromPackage);
TESSEL_API_CALL(CreateEmptyGameObject);
TESSEL_API_CALL(InstanceGameObject);
TESSEL_API_CALL(CreateUIElement);
// Bound by its full name because the managed method is spelled with an underscore, which the C++
// function's name lacks.
TESSEL_INTERNAL_CALL("TesselModule.Runtime.Cores.API.TesselNative::TextAsset_GetText", &TextAssetGetText);

} // namespace TesselModule::Runtime::Cores::API
