#pragma once
// PrefabLightmapData: carried by content templates whose renderers were light-mapped by the
// authoring tool. When an instance wakes up it appends the template's light maps to the
// scene's light-map table (engine::LightingSettings) and points each baked renderer at its map
// in the new table. Nothing removes the maps again: every instance adds its own copy.
// Nothing in the app creates it; templates fill its fields. Main thread only.
#include <vector>

#include <glm/vec4.hpp>

#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Renderer.h"

namespace TesselModule::Runtime::Cores::Utility {

class PrefabLightmapData : public engine::Behaviour {
    TESSEL_COMPONENT(PrefabLightmapData)
public:
    // One baked renderer: its index in the template's own light maps (from 0) and its
    // scale-offset inside that map.
    struct RendererInfo {
        TESSEL_RECORD(RendererInfo)
        engine::Ref<engine::Renderer> Renderer;
        int LightmapIndex = 0;
        glm::vec4 LightmapOffsetScale{1.f, 1.f, 0.f, 0.f};
    };

    std::vector<RendererInfo> MRendererInfo;
    std::vector<engine::AssetKey> LightmapsColor;
    // Parallel to LightmapsColor; a missing entry gives a map without directional part.
    std::vector<engine::AssetKey> LightmapsDir;

    // For each entry whose renderer exists: light-map index = LightmapIndex + _lightmapOffsetIndex,
    // scale-offset = LightmapOffsetScale. Entries without a renderer are skipped.
    static void ApplyRendererInfo(const std::vector<RendererInfo>& _infos, int _lightmapOffsetIndex);

    void Awake() override;
};

} // namespace TesselModule::Runtime::Cores::Utility
