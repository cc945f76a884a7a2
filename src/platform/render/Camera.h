#pragma once
// render::Camera: a view of the scene from its object's transform: looking down the local
// +Z axis with +Y up and +X right (a left-handed view space, as engine::Transform's axes),
// perspective (vertical FieldOfView in degrees) or orthographic (half height
// OrthographicSize).
//
// Where it draws: into TargetTexture when set, else onto the screen (cameras by ascending
// Depth, then the interface). Cameras with a target are drawn in every frame's Render phase;
// screen cameras only when the screen is read or presented (FrameRenderer.h). Render() draws
// now; RequestRender() asks for one draw in this frame's Render phase.
//
// Screen points are pixels of the camera's target (or of the screen), origin bottom-left;
// a screen point's z is a distance along the view axis in world units.
// Background: after clearing, BackgroundTexture (or BackgroundTarget) fills the viewport
// behind the 3D view, with BackgroundUvRect choosing the part shown (the simulated camera
// image). Main thread.
#include <glm/glm.hpp>

#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Ref.h"
#include "platform/render/Ray.h"
#include "platform/render/RenderTarget.h"
#include "platform/render/Texture.h"

namespace render {

enum class CameraClearFlags : int { SolidColor = 0, Depth = 1, Nothing = 2 };

struct Viewport {
    float X = 0.f, Y = 0.f, Width = 0.f, Height = 0.f;  // pixels
};

class Camera : public engine::Behaviour {
    TESSEL_COMPONENT(Camera)
public:
    float Depth = 0.f;
    float FieldOfView = 60.f;
    float NearClipPlane = 0.3f;
    float FarClipPlane = 1000.f;
    bool Orthographic = false;
    float OrthographicSize = 5.f;
    CameraClearFlags ClearFlags = CameraClearFlags::SolidColor;
    glm::vec4 BackgroundColor{0.19f, 0.30f, 0.47f, 1.f};
    int CullingMask = -1;                     // bit per layer
    glm::vec4 Rect{0.f, 0.f, 1.f, 1.f};       // normalised viewport x, y, width, height

    engine::Ref<RenderTarget> TargetTexture;  // null: the screen
    engine::Ref<Texture> BackgroundTexture;
    engine::Ref<RenderTarget> BackgroundTarget;  // used when BackgroundTexture is null
    glm::vec4 BackgroundUvRect{0.f, 0.f, 1.f, 1.f};

    // The first active and enabled camera tagged "MainCamera", or null.
    static Camera* GetMain();
    // Active and enabled cameras, in hierarchy order.
    static std::vector<Camera*> GetAllCameras();

    // Size of what the camera draws into: the target, or the screen.
    int GetTargetWidth() const;
    int GetTargetHeight() const;
    Viewport GetPixelRect() const;
    float GetAspect() const;

    glm::mat4 GetProjectionMatrix() const;
    glm::mat4 GetWorldToCameraMatrix() const;  // view matrix: camera pose without scale
    glm::mat4 GetViewProjectionMatrix() const { return GetProjectionMatrix() * GetWorldToCameraMatrix(); }

    // From the near plane through the pixel (x, y).
    Ray ScreenPointToRay(const glm::vec2& _point) const;
    Ray ViewportPointToRay(const glm::vec2& _point) const;  // normalised 0..1
    // (x, y) pixel, z distance in front of the camera -> world point.
    glm::vec3 ScreenToWorldPoint(const glm::vec3& _point) const;
    // World point -> (x, y) pixel, z distance in front of the camera (negative behind it).
    glm::vec3 WorldToScreenPoint(const glm::vec3& _point) const;

    void Render();         // now, into the target (or the screen's image, without interface)
    void RequestRender();  // once, in this frame's Render phase (or the next one's)
    bool IsRenderRequested() const { return renderRequested; }

    void Awake() override;

private:
    friend class FrameRenderer;
    bool renderRequested = false;
};

} // namespace render
