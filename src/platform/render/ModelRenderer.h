#pragma once
// render::ModelRenderer: a template's glTF model. On Start it loads the "mesh" asset named by
// "Model" (a catalog key, or a path in the template's own package; GltfModelLoad) and builds
// the model's node hierarchy below its object (GltfModel::InstantiateInto): mesh renderers,
// skins, and the clips handed to this object's Animator (one is added when the model
// animates and the template has none). Put an Animator beside it to pick a clip, IK bones
// and the IK pass. For one mesh of a model without its hierarchy, see MeshRenderer's "Model".
//
// Failures (no such asset, a model that does not load) are logged as errors naming the
// object and the asset. The component owns the parsed model (its textures) and holds the
// asset's load until it is destroyed. Main thread.
#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/render/GltfModelLoad.h"

namespace render {

class ModelRenderer : public engine::Behaviour {
    TESSEL_COMPONENT(ModelRenderer)
public:
    engine::AssetKey Model;  // "Model"

    bool IsLoading() const { return load.IsLoading(); }
    // The parsed model once loaded; null before and after a failure.
    const GltfModel* GetModel() const { return load.GetModel(); }

    void Start() override;
    void OnDestroy() override { load.Release(); }

private:
    GltfModelLoad load;
};

} // namespace render
