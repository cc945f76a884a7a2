#include "platform/engine/Object.h"

#include <atomic>

namespace engine {
namespace {
// Ids count up from 1 and never repeat within a process: 0 means "no object".
std::atomic<int32_t> nextInstanceId{1};
} // namespace

Object::Object() : Object(std::string()) {}

Object::Object(std::string _name)
    : instanceId(nextInstanceId.fetch_add(1, std::memory_order_relaxed)),
      name(std::move(_name)),
      anchor(std::make_shared<detail::Anchor>(detail::Anchor{this})) {}

Object::~Object() { anchor->Target = nullptr; }

} // namespace engine
