// Synchronous and asynchronous read-back: frames of completion, sources, the device
// profile's "asyncReadback" capability.
#include "RenderTestSupport.h"
#include "platform/engine/Behaviour.h"
#include "platform/render/Camera.h"
#include "platform/render/ReadbackQueue.h"

namespace tessel_test {
namespace {

using render::Color32;

// Reads pixels back from targets and textures, both through queued requests that finish later and
// through the immediate ReadPixels. Sources are filled by a camera that only clears them, so the
// expected bytes follow from the clear colour. A request keeps the pixels as they were when it was
// made, and its data is looked at only once it is done. The frame of completion is tested by a
// component that makes its request during Update, ahead of the same frame's Render phase.
class ReadbackTest : public RenderTest {
protected:
    // A target filled by a camera that clears to _color.
    std::unique_ptr<render::RenderTarget> ClearedTarget(const glm::vec4& _color, int _w = 32, int _h = 16) {
        auto target = render::RenderTarget::Create(_w, _h, 0);
        auto* camera = engine::SceneObject::Create("Camera")->AddComponent<render::Camera>();
        camera->BackgroundColor = _color;
        camera->TargetTexture = target.get();
        camera->Render();
        // Detached after its one draw, otherwise the camera would draw into the target again in
        // every later Render phase.
        camera->TargetTexture = nullptr;
        return target;
    }
};

// Requests a read-back from inside Update, so the same frame's Render phase polls it.
class RequestInUpdate : public engine::Behaviour {
public:
    render::RenderTarget* Source = nullptr;
    render::AsyncReadbackRequest Request;
    // Stays -1 until the callback has run, which tells "not called" apart from a frame number.
    int64_t CallbackFrame = -1;
    void Update() override {
        // Requests once: it waits for the test to set a source and stops as soon as a valid
        // request exists.
        if (Request.IsValid() || !Source) return;
        Request = render::ReadbackQueue::Current().Request(*Source, [this](const render::AsyncReadbackRequest&) {
            CallbackFrame = engine::Engine::Current().GetClock().FrameCount();
        });
    }
};

TEST_F(ReadbackTest, AsyncReadbackCompletesInALaterFrameOnTheMainThread) {
    auto target = ClearedTarget({1.f, 0.5f, 0.f, 1.f});
    auto* requester = engine::SceneObject::Create("Requester")->AddComponent<RequestInUpdate>();
    requester->Source = target.get();
    // This step runs Update and then the Render phase that polls the queue, and the request must
    // still be open afterwards.
    engine.Step();
    ASSERT_TRUE(requester->Request.IsValid());
    const int64_t requested = requester->Request.RequestFrame();
    EXPECT_FALSE(requester->Request.IsDone()) << "never in the frame of the request";
    EXPECT_EQ(requester->CallbackFrame, -1);
    engine.Step();
    ASSERT_TRUE(requester->Request.IsDone());
    EXPECT_EQ(requester->CallbackFrame, requested + 1);
    EXPECT_EQ(requester->Request.CompletedFrame(), requested + 1);
    std::span<const uint8_t> data = requester->Request.GetData();
    ASSERT_EQ(data.size(), 32u * 16u * 4u);
    EXPECT_EQ(data[0], 255);
    // Half intensity is 0.5 * 255 = 127.5, stored as 128.
    EXPECT_EQ(data[1], 128);
    EXPECT_EQ(data[2], 0);
    EXPECT_EQ(data[3], 255);
    EXPECT_EQ(render::ReadbackQueue::Current().PendingCount(), 0u);
}

TEST_F(ReadbackTest, RectanglesAndTexturesReadBackAsRgbaRowsBottomUp) {
    // An ARGB32 texture with a distinct bottom row: the GPU copy reads back as RGBA.
    auto texture = render::Texture::Create(3, 2, render::TextureFormat::ARGB32);
    for (int x = 0; x < 3; ++x) {
        // Red varies along the bottom row and blue along the top one, so swapped rows, columns or
        // channels would all show in the bytes.
        texture->SetPixel(x, 0, Color32{uint8_t(10 + x), 20, 30, 255});
        texture->SetPixel(x, 1, Color32{200, 100, uint8_t(50 + x), 128});
    }
    texture->Apply();
    render::AsyncReadbackRequest fromTexture = render::ReadbackQueue::Current().Request(*texture);
    // Finishes the request on the spot, with no engine step in between.
    fromTexture.WaitForCompletion();
    ASSERT_TRUE(fromTexture.IsDone());
    const std::vector<uint8_t> expected{10, 20, 30, 255, 11, 20, 30, 255, 12, 20, 30, 255,
                                        200, 100, 50, 128, 200, 100, 51, 128, 200, 100, 52, 128};
    EXPECT_EQ(std::vector<uint8_t>(fromTexture.GetData().begin(), fromTexture.GetData().end()), expected);

    auto target = ClearedTarget({0.f, 0.f, 1.f, 1.f});
    // Columns 4 to 8 and rows 2 to 4 of the 32 by 16 target, which makes 15 pixels or 60 bytes.
    render::AsyncReadbackRequest part = render::ReadbackQueue::Current().Request(*target, {4, 2, 5, 3});
    engine.Step();
    ASSERT_TRUE(part.IsDone());
    EXPECT_EQ(part.Width(), 5);
    EXPECT_EQ(part.Height(), 3);
    EXPECT_EQ(part.GetData().size(), 5u * 3u * 4u);
    // Columns 30 to 34 would pass the target's width of 32, so the request is refused when it is
    // made.
    EXPECT_THROW(render::ReadbackQueue::Current().Request(*target, {30, 0, 5, 1}), ::engine::PreconditionError);
    EXPECT_THROW(render::AsyncReadbackRequest().GetData(), ::engine::PreconditionError);
}

TEST_F(ReadbackTest, DataIsThatOfTheRequestEvenWhenTheSourceChangesOrGoesAway) {
    auto target = ClearedTarget({0.f, 1.f, 0.f, 1.f});
    render::AsyncReadbackRequest request = render::ReadbackQueue::Current().Request(*target);
    // Destroyed before any frame has run, so the green read below can only come from a copy taken
    // at the request.
    target.reset();
    engine.Step();
    ASSERT_TRUE(request.IsDone());
    ASSERT_FALSE(request.HasError());
    EXPECT_EQ(request.GetData()[1], 255);
}

TEST_F(ReadbackTest, DevicesWithoutAsyncReadbackRefuseRequestsButReadSynchronously) {
    // Replaces the phone made in SetUp by one whose profile denies the capability.
    MakePhone(false);
    EXPECT_FALSE(render::ReadbackQueue::IsSupported());
    auto target = ClearedTarget({1.f, 0.f, 0.f, 1.f});
    // Caught by hand because the message has to name the missing capability, not just the error
    // type match.
    try {
        render::ReadbackQueue::Current().Request(*target);
        ADD_FAILURE() << "expected a precondition error";
    } catch (const ::engine::PreconditionError& _e) {
        EXPECT_NE(std::string(_e.what()).find("asyncReadback"), std::string::npos) << _e.what();
    }
    // ReadPixels takes its pixels from the active target.
    render::RenderTarget::SetActive(target.get());
    auto copy = render::Texture::Create(32, 16, render::TextureFormat::RGB24);
    copy->ReadPixels({0, 0, 32, 16}, 0, 0);
    // The last pixel of the last row shows that the whole rectangle arrived. RGB24 stores no
    // alpha, so it reads as 255.
    EXPECT_EQ(copy->GetPixel32(31, 15), (Color32{255, 0, 0, 255}));
    EXPECT_THROW(copy->ReadPixels({20, 0, 16, 16}, 0, 0), ::engine::PreconditionError) << "outside the target";
}

} // namespace
} // namespace tessel_test
