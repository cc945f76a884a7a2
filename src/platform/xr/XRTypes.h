#pragma once
// Small value types shared by the simulated AR platform: poses, trackable identities,
// tracking states, trackable kinds, 128-bit identities and the world layer.
// Plain values; no threading concerns.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace xr {

// The layer the simulated world's visuals live on. App cameras leave it out of their
// culling masks; only the simulated camera sensor draws it.
constexpr int WorldLayer = 31;

struct Pose {
    glm::vec3 Position{0.f};
    glm::quat Rotation{1.f, 0.f, 0.f, 0.f};
    bool operator==(const Pose&) const = default;
};

enum class TrackingState : int32_t { None = 0, Limited = 1, Tracking = 2 };

// Identity of a trackable in one session; unique per process, never reused.
struct TrackableId {
    uint64_t SubId1 = 0;
    uint64_t SubId2 = 0;
    static TrackableId Invalid() { return {}; }
    bool IsValid() const { return SubId1 != 0 || SubId2 != 0; }
    std::string ToString() const;  // "0000000000000001-0000000000000002"
    bool operator==(const TrackableId&) const = default;
    auto operator<=>(const TrackableId&) const = default;
};

// What a ray cast may hit (flags).
enum class TrackableType : int32_t {
    None = 0,
    PlaneWithinPolygon = 1,
    PlaneWithinBounds = 2,
    PlaneWithinInfinity = 4,
    FeaturePoint = 8,
    Image = 16,
    Planes = PlaneWithinPolygon | PlaneWithinBounds | PlaneWithinInfinity,
    All = Planes | FeaturePoint | Image,
};
constexpr TrackableType operator|(TrackableType _a, TrackableType _b) {
    return static_cast<TrackableType>(static_cast<int32_t>(_a) | static_cast<int32_t>(_b));
}
constexpr bool HasFlag(TrackableType _value, TrackableType _flag) {
    return (static_cast<int32_t>(_value) & static_cast<int32_t>(_flag)) != 0;
}

// A 128-bit identity, written as 32 hex digits. The default value is the empty identity.
struct Guid {
    uint64_t High = 0;
    uint64_t Low = 0;
    static Guid Empty() { return {}; }
    // 32 hex digits (either case); nullopt otherwise.
    static std::optional<Guid> Parse(std::string_view _hex);
    bool IsEmpty() const { return High == 0 && Low == 0; }
    std::string ToString() const;  // 32 lower-case hex digits
    bool operator==(const Guid&) const = default;
    auto operator<=>(const Guid&) const = default;
};

} // namespace xr
