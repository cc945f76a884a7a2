#pragma once
// Value types shared bit for bit with managed code (Engine.Vector2, Engine.Vector3,
// Engine.Quaternion in Tessel.Api.dll): plain floats in declaration order, no padding, so
// they cross the boundary by pointer without conversion or boxing. Conversions to glm here.
#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <type_traits>

namespace script {

struct Vector2 {
    float X, Y;
};
struct Vector3 {
    float X, Y, Z;
};
struct Quaternion {
    float X, Y, Z, W;
};

static_assert(sizeof(Vector2) == 8 && std::is_trivially_copyable_v<Vector2>);
static_assert(sizeof(Vector3) == 12 && std::is_trivially_copyable_v<Vector3>);
static_assert(sizeof(Quaternion) == 16 && std::is_trivially_copyable_v<Quaternion>);

inline glm::vec2 ToGlm(const Vector2& _v) { return {_v.X, _v.Y}; }
inline glm::vec3 ToGlm(const Vector3& _v) { return {_v.X, _v.Y, _v.Z}; }
inline glm::quat ToGlm(const Quaternion& _q) { return glm::quat(_q.W, _q.X, _q.Y, _q.Z); }  // glm takes w first
inline Vector2 ToVector2(const glm::vec2& _v) { return {_v.x, _v.y}; }
inline Vector3 ToVector3(const glm::vec3& _v) { return {_v.x, _v.y, _v.z}; }
inline Quaternion ToQuaternion(const glm::quat& _q) { return {_q.x, _q.y, _q.z, _q.w}; }

} // namespace script
