/*
 * Loads one glTF model through the catalog for a component and keeps the parsed result. Start
 * requests the asset and registers a completion that parses it and calls the owner back; Release
 * drops the request and disarms that completion.
 */
#include "platform/render/GltfModelLoad.h"

#include "platform/catalog/CatalogSystem.h"
#include "platform/catalog/TemplateAsset.h"
#include "platform/engine/Component.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"

namespace render {

GltfModelLoad::~GltfModelLoad() { Release(); }

// False before Start and after Release too, so it does not tell whether a model is there.
bool GltfModelLoad::IsLoading() const { return load && !load->IsDone(); }

void GltfModelLoad::Start(engine::Component& _owner, const engine::AssetKey& _model, std::string _where,
                          std::function<void(const GltfModel&)> _loaded) {
    // Release leaves this flag set, so one object loads at most once.
    if (started) return;
    started = true;
    catalog::CatalogSystem& catalogs = catalog::CatalogSystem::Current();
    const catalog::TemplateAsset* from = catalogs.FindInstanceTemplate(*_owner.GetSceneObject());
    // An owner from a template resolves the key through that template; others use the key
    // directly.
    auto handle = from ? catalogs.LoadReferencedAssetAsync<catalog::MeshAsset>(*from, _model)
                       : catalogs.LoadAssetAsync<catalog::MeshAsset>(_model.Key);
    load = std::make_shared<catalog::AnyOperationHandle>(handle);
    // The token goes with Release and with this object (the owner's member).
    handle.Completed([token = std::weak_ptr<int>(alive), self = this, where = std::move(_where),
                      loaded = std::move(_loaded)](const auto& _done) {
        if (token.expired()) return;
        if (_done.Status() != catalog::OperationStatus::Succeeded)
            return engine::Log::Error(where + ": " + _done.OperationException());
        const catalog::MeshAsset* asset = _done.Result().Get();
        if (!asset) return engine::Log::Error(where + ": the asset is gone");
        auto parsed = GltfLoader::Load(asset->GetData(), asset->GetKey(), [asset](const std::string& _uri) {
            using R = engine::Result<std::vector<uint8_t>>;
            // External files come from the asset's companions.
            const std::vector<uint8_t>* bytes = asset->FindCompanion(_uri);
            return bytes ? R::Success(*bytes) : R::Failure("not in the package");
        });
        if (!parsed) return engine::Log::Error(where + ": " + parsed.Error());
        self->model = std::move(parsed).Value();
        if (loaded) loaded(*self->model);
    });
}

void GltfModelLoad::Release() {
    // Goes first, so a completion that still runs finds its token expired and never touches self.
    alive.reset();
    if (load && !load->IsReleased()) load->Release();
    load.reset();
}

} // namespace render
