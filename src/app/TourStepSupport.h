#pragma once
// What the tour's step kinds share: reading a step's fields (each refusal names the field)
// and running in settled stepped time (waits, taps, the page on top).
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include "app/TourStep.h"

namespace engine {
class RectTransform;
class SceneObject;
}

namespace app::tour {

// ---- fields ----

// Refuses a key that is neither one of _keys nor a field every step may have.
void OnlyKeys(const nlohmann::json& _step, const std::string& _where, std::initializer_list<const char*> _keys);
const nlohmann::json* Find(const nlohmann::json& _step, const char* _key);
std::string Text(const nlohmann::json& _step, const std::string& _where, const char* _key);
double Seconds(const nlohmann::json& _step, const std::string& _where, const char* _key, std::optional<double> _default);
glm::vec2 Numbers2(const nlohmann::json& _value, const std::string& _where);
glm::vec3 Numbers3(const nlohmann::json& _value, const std::string& _where);

// Rounded to 3 decimals, shortest form ("0.5", "1200").
std::string Number(float _value);
std::string Vector(const glm::vec3& _v);

// ---- running ----

// One settled frame, for the consequences of an action to show.
TourOutcome Settle(TourContext& _context, std::string _text);
// Settled frames until _done holds or _timeout seconds of engine time passed.
bool WaitFor(TourContext& _context, double _timeout, const std::function<bool()>& _done);
// The centre of a rectangle on the screen (pixels, origin bottom-left).
glm::vec2 ScreenCentre(const engine::RectTransform& _rect);
// The top page of the page stack when it is active: its catalog key and its object's name.
std::optional<std::pair<std::string, std::string>> TopPage();
// The active object of a page of the page stack (by its catalog key or object name), else an
// active object of that name (windows such as "NewVersionWindow" live outside the stack).
engine::SceneObject* PageObject(const std::string& _page);
// True when the app's catalogs serve _page from its own template, not from a stand-in's.
bool IsDrawn(const std::string& _page);

} // namespace app::tour
