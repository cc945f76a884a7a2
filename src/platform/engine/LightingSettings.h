#pragma once
// engine::LightingSettings: the scene's light-map table, an engine subsystem. Entries name
// their maps by asset key (resolved by the asset catalog when the renderer draws); renderers
// address entries by index. The table is replaced whole, so an index stays valid for as long
// as the entry it names is kept. Main thread only.
#include <vector>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"

namespace engine {

struct LightmapData {
    AssetKey LightmapColor;
    AssetKey LightmapDir;
    friend bool operator==(const LightmapData&, const LightmapData&) = default;
};

class LightingSettings : public EngineSubsystem {
public:
    explicit LightingSettings(Engine&) {}
    static LightingSettings& Current() { return Engine::Current().GetSubsystem<LightingSettings>(); }

    const std::vector<LightmapData>& GetLightmaps() const { return lightmaps; }
    void SetLightmaps(std::vector<LightmapData> _lightmaps) { lightmaps = std::move(_lightmaps); }

private:
    std::vector<LightmapData> lightmaps;
};

} // namespace engine
