/*
 * Loads a model through the viewer's own loader, refuses animations without channels, and
 * condenses the rest into counts and mesh names.
 */
#include "ModelCheck.h"

#include "platform/render/GltfLoader.h"

namespace pack {

engine::Result<ModelSummary> CheckModel(std::span<const std::uint8_t> _bytes, const std::string& _name,
                                        ModelFileReader _readFile) {
    using R = engine::Result<ModelSummary>;
    auto model = render::GltfLoader::Load(_bytes, _name, std::move(_readFile));
    // The loader's error is passed on as it is; no file name is added here.
    if (!model) return R::Failure(model.Error());
    for (const auto& clip : model.Value()->Animations)
        if (clip->Channels.empty()) return R::Failure("animation '" + clip->Name + "' animates nothing");
    return R::Success(ModelSummary{model.Value()->TriangleCount(), model.Value()->JointCount(), model.Value()->Animations.size(),
                                   model.Value()->MeshNames});
}

} // namespace pack
