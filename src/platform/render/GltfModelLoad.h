#pragma once
// render::GltfModelLoad: the catalog load of a package's glTF model ("mesh" asset) for a
// component, shared by ModelRenderer and MeshRenderer. The key is a path in the package of
// the template the component's object came from, else a catalog key. When the asset is in,
// the model is parsed (its buffers and images from the asset's companion files) and kept
// here; then _loaded runs with it, unless this was released or destroyed first.
//
// Failures (no such asset, a model that does not load) are logged as errors beginning with
// _where ("render::ModelRenderer 'Root/Ship': model 'ship'"). Ownership: the owner keeps this
// object, which holds the parsed model (its textures, which the model's materials refer to)
// and the asset's load until Release or destruction. Main thread.
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/ComponentRegistry.h"
#include "platform/render/GltfLoader.h"

namespace catalog {
class AnyOperationHandle;
}
namespace engine {
class Component;
}

namespace render {

class GltfModelLoad {
public:
    GltfModelLoad() = default;
    GltfModelLoad(const GltfModelLoad&) = delete;
    GltfModelLoad& operator=(const GltfModelLoad&) = delete;
    ~GltfModelLoad();

    // One load per object; a second Start does nothing.
    void Start(engine::Component& _owner, const engine::AssetKey& _model, std::string _where,
               std::function<void(const GltfModel&)> _loaded);
    bool IsStarted() const { return started; }
    bool IsLoading() const;
    // The parsed model once loaded; null before and after a failure.
    const GltfModel* GetModel() const { return model.get(); }
    // Lets go of the asset's load (the parsed model stays).
    void Release();

private:
    bool started = false;
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    std::shared_ptr<catalog::AnyOperationHandle> load;
    std::unique_ptr<GltfModel> model;
};

} // namespace render
