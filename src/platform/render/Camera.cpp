/*
 * Turns a camera's fields and its object's pose into a pixel rectangle, view and projection
 * matrices, rays and point conversions, and hands the drawing itself to FrameRenderer. The
 * geometry is worked out afresh on each call, so a changed field or a resized target takes effect
 * at once. GetPixelRect() is the base: the aspect, and through it the projection, and the
 * screen-point conversions all rest on it. Picking runs the chain backwards, from pixel to
 * viewport point to view space to world.
 */
#include "platform/render/Camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/FrameRenderer.h"
#include "platform/render/Screen.h"

namespace render {

void Camera::DescribeType(engine::TypeBuilder<Camera>& _type) {
    _type.Field("Depth", &Camera::Depth)
        .Field("FieldOfView", &Camera::FieldOfView)
        .Field("NearClipPlane", &Camera::NearClipPlane)
        .Field("FarClipPlane", &Camera::FarClipPlane)
        .Field("Orthographic", &Camera::Orthographic)
        .Field("OrthographicSize", &Camera::OrthographicSize)
        .Field("ClearFlags", &Camera::ClearFlags)
        .Field("BackgroundColor", &Camera::BackgroundColor)
        .Field("CullingMask", &Camera::CullingMask)
        .Field("Rect", &Camera::Rect)
        .Method("Render", &Camera::Render);
}

// The frame renderer exists from the first camera on, so reads of the screen find a reader.
void Camera::Awake() { FrameRenderer::Current(); }

// Searches the scene on each call, and the first match in GetAllCameras() order wins when several
// cameras carry the tag.
Camera* Camera::GetMain() {
    for (Camera* camera : GetAllCameras())
        if (camera->GetSceneObject()->CompareTag("MainCamera")) return camera;
    return nullptr;
}

std::vector<Camera*> Camera::GetAllCameras() {
    std::vector<Camera*> cameras;
    for (Camera* camera : engine::SceneObject::FindObjectsOfType<Camera>())
        if (camera->IsActiveAndEnabled()) cameras.push_back(camera);
    return cameras;
}

int Camera::GetTargetWidth() const { return TargetTexture ? TargetTexture->Width() : Screen::Width(); }
int Camera::GetTargetHeight() const { return TargetTexture ? TargetTexture->Height() : Screen::Height(); }

Viewport Camera::GetPixelRect() const {
    const float w = float(GetTargetWidth()), h = float(GetTargetHeight());
    // Clamping each component alone still lets x + width pass 1, so the far edges are capped again
    // below. On an 800 pixel wide target, x 0.5 with width 1 gives x0 = 400 and x1 = 800, a width
    // of 400.
    const glm::vec4 r = glm::clamp(Rect, glm::vec4(0.f), glm::vec4(1.f));
    const float x0 = r.x * w, y0 = r.y * h;
    const float x1 = std::min(r.x + r.z, 1.f) * w, y1 = std::min(r.y + r.w, 1.f) * h;
    return {x0, y0, std::max(x1 - x0, 0.f), std::max(y1 - y0, 0.f)};
}

float Camera::GetAspect() const {
    const Viewport v = GetPixelRect();
    // A rectangle without height yields 1 rather than a division by zero.
    return v.Height > 0.f ? v.Width / v.Height : 1.f;
}

glm::mat4 Camera::GetProjectionMatrix() const {
    const float aspect = GetAspect();
    // OrthographicSize is half the height, so size 5 at aspect 2 spans -10..10 across and -5..5
    // up.
    if (Orthographic)
        return glm::orthoLH_NO(-OrthographicSize * aspect, OrthographicSize * aspect, -OrthographicSize,
                               OrthographicSize, NearClipPlane, FarClipPlane);
    return glm::perspectiveLH_NO(glm::radians(FieldOfView), aspect, NearClipPlane, FarClipPlane);
}

glm::mat4 Camera::GetWorldToCameraMatrix() const {
    const engine::Transform* t = GetTransform();
    // Built from position and rotation only; the object's scale would otherwise stretch the view
    // and distort distances along its axis.
    const glm::mat4 cameraToWorld = glm::translate(glm::mat4(1.f), t->GetPosition()) * glm::mat4_cast(t->GetRotation());
    return glm::inverse(cameraToWorld);
}

namespace {

// The view-space points of a normalised viewport point on the near and far planes.
std::pair<glm::vec3, glm::vec3> ViewSpaceSegment(const glm::mat4& _projection, const glm::vec2& _viewport) {
    // Undoes the projection for either camera kind. The viewport's 0..1 becomes -1..1, and depths
    // -1 and 1 are the near and far planes, matching the _NO projections used above. The division
    // by w is what makes the perspective result a real point.
    const glm::mat4 inverse = glm::inverse(_projection);
    const glm::vec2 ndc = _viewport * 2.f - 1.f;
    glm::vec4 nearPoint = inverse * glm::vec4(ndc, -1.f, 1.f);
    glm::vec4 farPoint = inverse * glm::vec4(ndc, 1.f, 1.f);
    return {glm::vec3(nearPoint) / nearPoint.w, glm::vec3(farPoint) / farPoint.w};
}

} // namespace

Ray Camera::ViewportPointToRay(const glm::vec2& _point) const {
    // Taking the direction from two unprojected points serves both projections: perspective rays
    // fan out, orthographic ones stay parallel. The origin lies on the near plane, not at the
    // camera's position.
    const auto [nearPoint, farPoint] = ViewSpaceSegment(GetProjectionMatrix(), _point);
    const glm::mat4 cameraToWorld = glm::inverse(GetWorldToCameraMatrix());
    const glm::vec3 origin = glm::vec3(cameraToWorld * glm::vec4(nearPoint, 1.f));
    const glm::vec3 end = glm::vec3(cameraToWorld * glm::vec4(farPoint, 1.f));
    return {origin, glm::normalize(end - origin)};
}

Ray Camera::ScreenPointToRay(const glm::vec2& _point) const {
    const Viewport v = GetPixelRect();
    return ViewportPointToRay({(_point.x - v.X) / v.Width, (_point.y - v.Y) / v.Height});
}

glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& _point) const {
    const Viewport v = GetPixelRect();
    const glm::vec2 viewport{(_point.x - v.X) / v.Width, (_point.y - v.Y) / v.Height};
    const auto [nearPoint, farPoint] = ViewSpaceSegment(GetProjectionMatrix(), viewport);
    // The point's z is a view-space depth, so it is placed linearly between the two plane points:
    // with planes at 0.3 and 1000, z = 0.3 gives t = 0 and z = 1000 gives t = 1. Depths outside
    // the planes extrapolate along the same line.
    const float t = (_point.z - nearPoint.z) / (farPoint.z - nearPoint.z);
    const glm::vec3 view = nearPoint + (farPoint - nearPoint) * t;
    return glm::vec3(glm::inverse(GetWorldToCameraMatrix()) * glm::vec4(view, 1.f));
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& _point) const {
    const glm::vec4 view = GetWorldToCameraMatrix() * glm::vec4(_point, 1.f);
    const glm::vec4 clip = GetProjectionMatrix() * view;
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    const Viewport v = GetPixelRect();
    // The returned z comes from view space, before projection, so the result can be passed back to
    // ScreenToWorldPoint().
    return {v.X + (ndc.x * 0.5f + 0.5f) * v.Width, v.Y + (ndc.y * 0.5f + 0.5f) * v.Height, view.z};
}

void Camera::Render() { FrameRenderer::Current().RenderCamera(*this); }

void Camera::RequestRender() {
    // The flag waits for RunRenderPhase(), which clears it; the call below makes sure the renderer
    // that runs that phase exists.
    renderRequested = true;
    FrameRenderer::Current();
}

} // namespace render
