#pragma once
// A glTF model checked the way the viewer loads it (render::GltfLoader): meshes, materials,
// skins and animations must load; the files it names come from _readFile (models/ beside
// it). The summary gives the counts tessel-pack reports.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/Result.h"

namespace pack {

struct ModelSummary {
    size_t Triangles = 0;
    size_t Joints = 0;  // of the largest skin
    size_t Animations = 0;
    std::vector<std::string> MeshNames;  // per glTF mesh (render::GltfModel::FindMesh looks up in them)
};

using ModelFileReader = std::function<engine::Result<std::vector<std::uint8_t>>(const std::string& _uri)>;

engine::Result<ModelSummary> CheckModel(std::span<const std::uint8_t> _bytes, const std::string& _name,
                                        ModelFileReader _readFile);

} // namespace pack
