#pragma once
// Template checks of tessel-pack: the structure of an object template document
// (docs/formats.md "Object templates": format, version, objects with name, tag, layer,
// active, transform, components, children; unknown keys are errors) and the list of its
// asset references, every `{"asset": KEY}` inside component fields.
//
// Component types and their fields cannot be checked here: the tool has no component
// registry (the engine checks them when it parses the template). The one exception is a
// MeshRenderer's "Model" and "ModelMesh", so the packer can check the mesh is in the model. Object reference paths
// are the engine's to check as well, since only the registry knows which fields hold them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Result.h"

namespace pack {

struct AssetReference {
    std::string Key;    // as written: a catalog key or a path inside the package
    std::string Where;  // e.g. "root 'Fort'.components[0] 'Turret' field 'Model'"
    // A MeshRenderer's "Model": the glTF mesh its "ModelMesh" names ("" when absent: the
    // first), which the model must have.
    std::optional<std::string> ModelMesh;
};

// The asset references of a well-formed template, or the first structural problem
// (the message names the place, not the file).
engine::Result<std::vector<AssetReference>> CheckTemplate(std::string_view _json);

} // namespace pack
