// Drawing and web views in one process, on Xvfb. An executable of its own: WebKit's first
// view in the process is the one that matters (it sets up WebKit's EGL displays once).
#include <gtest/gtest.h>

#include "platform/engine/SceneObject.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderTarget.h"
#include "platform/render/detail/ReadPixels.h"
#include "platform/web/WebView.h"
#include "support/EngineFixture.h"
#include "support/RealTimeStepping.h"

namespace {

using Fixture = tessel_test::EngineTest;

TEST_F(Fixture, TheRendererKeepsDrawingOnceWebKitHasMadeItsFirstView) {
    auto* camera = engine::SceneObject::Create("Camera")->AddComponent<render::Camera>();
    auto target = render::RenderTarget::Create(8, 8, 24);
    camera->TargetTexture = target.get();
    // Renders one frame in the given colour and reads back the pixel at column 4, row 4 of the 8 x
    // 8 target, which is index 4 * 8 + 4 = 36.
    const auto drawn = [&](glm::vec4 _colour) {
        camera->BackgroundColor = _colour;
        camera->Render();
        return render::detail::ReadTargetPixels(*target, {0, 0, 8, 8})[4 * 8 + 4];
    };
    // This first draw happens before any web view exists, so a failure here has nothing to do with
    // WebKit.
    EXPECT_EQ(drawn({1.f, 0.f, 0.f, 1.f}), (render::Color32{255, 0, 0, 255}));

    auto* view = engine::SceneObject::Create("View")->AddComponent<web::WebView>();
    ASSERT_TRUE(view->IsAvailable()) << "this test needs a display (xvfb-run)";
    bool finished = false;
    const auto handler = engine::Delegate<void(web::WebView&, int, const std::string&)>(
        [&finished](web::WebView&, int, const std::string&) { finished = true; });
    view->OnPageFinished.Add(handler);
    view->SetFrame({0, 0, 64, 64});
    view->Show(false, web::WebViewEdge::None, 0.0);
    // The colour's "#" is written %23, since a bare one would start the URL's fragment and cut the
    // page short.
    view->Load("data:text/html,<html><body style='background:%23ff00ff'></body></html>");
    ASSERT_TRUE(tessel_test::StepUntilInRealTime(engine, [&] { return finished; }, 20.0));
    view->OnPageFinished.Remove(handler);

    // Green instead of red, so pixels left over from the first draw cannot pass.
    EXPECT_EQ(drawn({0.f, 1.f, 0.f, 1.f}), (render::Color32{0, 255, 0, 255})) << "the renderer lost its context to WebKit";
    // The camera holds a plain pointer and outlives the local target, so it has to let go before
    // the target is freed.
    camera->TargetTexture = nullptr;
}

} // namespace
