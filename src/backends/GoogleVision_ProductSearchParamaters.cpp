/*
 * Turns a product search request into JSON text through its structs' record codecs.
 */
#include "backends/GoogleVision_ProductSearchParamaters.h"

#include "platform/json/Codec.h"

namespace SQLModule::Runtime {

std::string EncodeSearchParamaters(const GoogleVision_ProductSearchParamaters& _parameters) {
    return json::Encode(_parameters);
}

} // namespace SQLModule::Runtime
