#pragma once
// ui::UiSystem: the interface toolkit's engine subsystem. It keeps the enabled canvases,
// owns the glyph atlas, and hands the root canvases' quads to the renderer: on the first
// canvas it registers with render::FrameRenderer as an interface provider (order
// ProviderOrder), whose fill runs whenever the screen is drawn. Fill can also be called
// directly (tests, tools). Created on first use; destroyed with the engine. Main thread.
#include <cstdint>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Ref.h"
#include "platform/ui/GlyphAtlas.h"

namespace render {
struct UiDrawList;
}

namespace ui {

class Canvas;

class UiSystem final : public engine::EngineSubsystem {
public:
    static constexpr int ProviderOrder = 0;

    explicit UiSystem(engine::Engine& _engine);
    ~UiSystem() override;
    UiSystem(const UiSystem&) = delete;
    UiSystem& operator=(const UiSystem&) = delete;

    static UiSystem& Current();

    // Root canvases by ascending SortingOrder, then enabling order.
    std::vector<Canvas*> GetRootCanvases() const;
    // Appends the quads of every root canvas, in drawing order.
    void Fill(render::UiDrawList& _list);
    GlyphAtlas& GetGlyphAtlas() { return atlas; }

    // Canvas-internal.
    void AddCanvas(Canvas& _canvas);
    void RemoveCanvas(Canvas& _canvas);

private:
    engine::Engine& engine;
    std::vector<engine::Ref<Canvas>> canvases;
    GlyphAtlas atlas;
    uint64_t providerId = 0;
};

} // namespace ui
