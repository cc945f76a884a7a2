/*
 * Starts the glTF load for a non-empty key and, once the model is in, builds its nodes under this
 * object's transform; an empty key does nothing.
 */
#include "platform/render/ModelRenderer.h"

#include "platform/engine/SceneObject.h"

namespace render {

void ModelRenderer::DescribeType(engine::TypeBuilder<ModelRenderer>& _type) {
    _type.Base<engine::Behaviour>();
    _type.Field("Model", &ModelRenderer::Model);
}

void ModelRenderer::Start() {
    if (Model.IsEmpty()) return;
    load.Start(*this, Model, "render::ModelRenderer '" + GetSceneObject()->GetPath() + "': model '" + Model.Key + "'",
               [this](const GltfModel& _model) { _model.InstantiateInto(*GetTransform()); });
}

} // namespace render
