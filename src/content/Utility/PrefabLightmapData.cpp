/*
 * Describes the component's fields to the type system and, on waking, merges the template's light
 * maps into the current table, where the old table size becomes the offset added to each
 * renderer's own index.
 */
#include "content/Utility/PrefabLightmapData.h"

#include "platform/engine/LightingSettings.h"

namespace TesselModule::Runtime::Cores::Utility {

void PrefabLightmapData::RendererInfo::DescribeRecord(engine::RecordBuilder<RendererInfo>& _record) {
    _record.Field("Renderer", &RendererInfo::Renderer)
        .Field("LightmapIndex", &RendererInfo::LightmapIndex)
        .Field("LightmapOffsetScale", &RendererInfo::LightmapOffsetScale);
}

void PrefabLightmapData::DescribeType(engine::TypeBuilder<PrefabLightmapData>& _type) {
    _type.Field("MRendererInfo", &PrefabLightmapData::MRendererInfo)
        .Field("LightmapsColor", &PrefabLightmapData::LightmapsColor)
        .Field("LightmapsDir", &PrefabLightmapData::LightmapsDir);
}

void PrefabLightmapData::ApplyRendererInfo(const std::vector<RendererInfo>& _infos, int _lightmapOffsetIndex) {
    for (const RendererInfo& info : _infos) {
        engine::Renderer* renderer = info.Renderer.Get();
        if (!renderer) continue;
        renderer->LightmapIndex = info.LightmapIndex + _lightmapOffsetIndex;
        renderer->LightmapScaleOffset = info.LightmapOffsetScale;
    }
}

void PrefabLightmapData::Awake() {
    // With no renderers listed the table stays untouched, even if LightmapsColor has entries.
    if (MRendererInfo.empty()) return;
    engine::LightingSettings& lighting = engine::LightingSettings::Current();
    // A working copy; the additions count only once SetLightmaps receives it.
    std::vector<engine::LightmapData> lightmaps = lighting.GetLightmaps();
    // Must be read before the append: with 3 maps in the table and 2 added, the offset is 3, so a
    // renderer's own index 1 becomes 4.
    const int offset = static_cast<int>(lightmaps.size());
    lightmaps.reserve(lightmaps.size() + LightmapsColor.size());
    for (size_t i = 0; i < LightmapsColor.size(); ++i)
        lightmaps.push_back({LightmapsColor[i], i < LightmapsDir.size() ? LightmapsDir[i] : engine::AssetKey{}});
    ApplyRendererInfo(MRendererInfo, offset);
    lighting.SetLightmaps(std::move(lightmaps));
}

} // namespace TesselModule::Runtime::Cores::Utility
