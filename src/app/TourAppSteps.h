#pragma once
// The tour's step kinds that drive the app beyond taps and the phone's pose: a swipe across
// a named object, the album, the running experience (its host event, start and release)
// and a page shown as its controllers show it. Registered in TourStepKinds().
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "app/TourStep.h"

namespace app::tour {

TourStep Swipe(const nlohmann::json& _step, const std::string& _where);
TourStep WaitObject(const nlohmann::json& _step, const std::string& _where);
TourStep WaitAlbum(const nlohmann::json& _step, const std::string& _where);
TourStep HostEvent(const nlohmann::json& _step, const std::string& _where);
TourStep OpenExperience(const nlohmann::json& _step, const std::string& _where);
TourStep ReleaseExperience(const nlohmann::json& _step, const std::string& _where);
TourStep ShowPage(const nlohmann::json& _step, const std::string& _where);

} // namespace app::tour
