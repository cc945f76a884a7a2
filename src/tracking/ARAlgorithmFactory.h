#pragma once
// ARAlgorithmFactory: the process-wide owner of the tracking algorithms and of the current
// experience's script host (tesselHook). Created on first use, never torn down.
// Main thread only.
#include <memory>

#include "scripting/TesselHook.h"

namespace TesselModule::Runtime::Cores::ARAlgorithm {

class ARAlgorithmFactory {
public:
    static ARAlgorithmFactory& GetAlgorithmFactory();

    // The script host of the last experience that had scripts; null before the first.
    std::unique_ptr<Common::TesselHook> tesselHook;

private:
    ARAlgorithmFactory() = default;
};

} // namespace TesselModule::Runtime::Cores::ARAlgorithm
