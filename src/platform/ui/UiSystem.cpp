/*
 * Connects canvases to the renderer. Canvases are held as references in the order they were added,
 * and the first one registers a single callback. When the renderer calls it, Fill takes the active
 * root canvases in sorting order, walks each one and has its drawn graphics append to the draw
 * list through a context built from the walk's state.
 */
#include "platform/ui/UiSystem.h"

#include <algorithm>

#include "platform/render/FrameRenderer.h"
#include "platform/render/UiDrawList.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/detail/CanvasWalk.h"

namespace ui {

UiSystem::UiSystem(engine::Engine& _engine) : engine(_engine) {}

// The registered callback captures this object, so it has to be removed before the object goes.
UiSystem::~UiSystem() {
    // The renderer may already be gone (subsystems end in reverse order of creation).
    if (providerId != 0)
        if (auto* renderer = engine.FindSubsystem<render::FrameRenderer>()) renderer->RemoveUiProvider(providerId);
}

UiSystem& UiSystem::Current() { return engine::Engine::Current().GetSubsystem<UiSystem>(); }

void UiSystem::AddCanvas(Canvas& _canvas) {
    std::erase_if(canvases, [](const engine::Ref<Canvas>& _c) { return _c.IsNull(); });
    if (std::find(canvases.begin(), canvases.end(), engine::Ref<Canvas>(&_canvas)) == canvases.end())
        canvases.emplace_back(&_canvas);
    // An id of 0 means not registered yet. Removing canvases leaves the callback in place, and
    // Fill then simply finds fewer or none.
    if (providerId == 0)
        providerId = engine.GetSubsystem<render::FrameRenderer>().AddUiProvider(
            ProviderOrder, [this](render::UiDrawList& _list) { Fill(_list); });
}

void UiSystem::RemoveCanvas(Canvas& _canvas) {
    std::erase_if(canvases, [&](const engine::Ref<Canvas>& _c) { return _c.IsNull() || _c.Get() == &_canvas; });
}

std::vector<Canvas*> UiSystem::GetRootCanvases() const {
    std::vector<Canvas*> roots;
    for (const engine::Ref<Canvas>& ref : canvases)
        if (Canvas* c = ref.Get(); c && c->IsActiveAndEnabled() && c->IsRootCanvas()) roots.push_back(c);
    // Stable, so equal orders keep the order of adding: A, B and C with orders 1, 0 and 1 come out
    // as B, A, C.
    std::stable_sort(roots.begin(), roots.end(), [](Canvas* _a, Canvas* _b) { return _a->SortingOrder < _b->SortingOrder; });
    return roots;
}

void UiSystem::Fill(render::UiDrawList& _list) {
    for (Canvas* canvas : GetRootCanvases()) {
        detail::WalkCanvas(*canvas, [&](Graphic& _graphic, const detail::ElementState& _state) {
            if (!_state.Drawn) return;
            GraphicDrawContext context;
            context.List = &_list;
            context.Atlas = &atlas;
            context.LocalToScreen = _state.LocalToScreen;
            context.Rect = _state.Rect;
            context.Alpha = _state.Alpha;
            context.Clipped = _state.Clipped;
            context.ClipX = _state.Clip.X;
            context.ClipY = _state.Clip.Y;
            context.ClipWidth = _state.Clip.Width;
            context.ClipHeight = _state.Clip.Height;
            context.PixelsPerUnit = _state.PixelsPerUnit;
            context.Mask = _state.Mask;
            _graphic.Populate(context);
        });
    }
    // Graphics request glyphs from the shared atlas while they populate, so its changes are
    // applied once, after the last canvas.
    atlas.ApplyChanges();
}

} // namespace ui
