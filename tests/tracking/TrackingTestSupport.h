#pragma once
// Small pieces shared by the tracking-world tests: experience configurations and a content
// template.
#include <string>

#include "runtime/ARProperty.h"

namespace tessel_test {

using TesselModule::Runtime::Cores::Commom::ARProperty;
using TesselModule::Runtime::Cores::Commom::TrackerType;

inline ARProperty Experience(TrackerType _mode, xr::PlaneDetectionMode _planes = xr::PlaneDetectionMode::Horizontal) {
    ARProperty property;
    property.TrackerType = _mode;
    property.PlaneDetectionMode = _planes;
    return property;
}

// A small content root with one child, as an experience's root template.
inline const std::string kContentTemplate = R"({"format": "tessel-template", "version": 1,
    "root": {"name": "Content", "children": [{"name": "Model"}]}})";

} // namespace tessel_test
