#include "platform/render/ModelRenderer.h"

#include "platform/catalog/CatalogSystem.h"
#include "platform/catalog/TemplateAsset.h"
#include "platform/engine/Log.h"

namespace render {

void ModelRenderer::DescribeType(engine::TypeBuilder<ModelRenderer>& _type) {
    _type.Base<engine::Behaviour>();
    _type.Field("Model", &ModelRenderer::Model);
}

bool ModelRenderer::IsLoading() const { return load && !load->IsDone(); }

void ModelRenderer::Start() {
    if (Model.IsEmpty()) return;
    catalog::CatalogSystem& catalogs = catalog::CatalogSystem::Current();
    const catalog::TemplateAsset* from = catalogs.FindInstanceTemplate(*GetSceneObject());
    auto handle = from ? catalogs.LoadReferencedAssetAsync<catalog::MeshAsset>(*from, Model)
                       : catalogs.LoadAssetAsync<catalog::MeshAsset>(Model.Key);
    load = std::make_shared<catalog::AnyOperationHandle>(handle);
    engine::Ref<ModelRenderer> self(this);
    const std::string where = "render::ModelRenderer '" + GetSceneObject()->GetPath() + "': model '" + Model.Key + "'";
    handle.Completed([self, where](const auto& _done) {
        ModelRenderer* renderer = self.Get();
        if (!renderer) return;
        if (_done.Status() != catalog::OperationStatus::Succeeded)
            return engine::Log::Error(where + ": " + _done.OperationException());
        const catalog::MeshAsset* asset = _done.Result().Get();
        if (!asset) return engine::Log::Error(where + ": the asset is gone");
        auto parsed = GltfLoader::Load(asset->GetData(), asset->GetKey(), [asset](const std::string& _uri) {
            using R = engine::Result<std::vector<uint8_t>>;
            const std::vector<uint8_t>* bytes = asset->FindCompanion(_uri);
            return bytes ? R::Success(*bytes) : R::Failure("not in the package");
        });
        if (!parsed) return engine::Log::Error(where + ": " + parsed.Error());
        renderer->model = std::move(parsed).Value();
        renderer->model->InstantiateInto(*renderer->GetTransform());
    });
}

void ModelRenderer::OnDestroy() {
    if (load && !load->IsReleased()) load->Release();
    load.reset();
}

} // namespace render
