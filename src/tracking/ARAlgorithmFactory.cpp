#include "tracking/ARAlgorithmFactory.h"

namespace TesselModule::Runtime::Cores::ARAlgorithm {

ARAlgorithmFactory& ARAlgorithmFactory::GetAlgorithmFactory() {
    static ARAlgorithmFactory* instance = new ARAlgorithmFactory();  // never torn down
    return *instance;
}

} // namespace TesselModule::Runtime::Cores::ARAlgorithm
