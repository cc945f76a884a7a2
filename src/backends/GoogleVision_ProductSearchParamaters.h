#pragma once
// The request of the vision service's product search (images:annotate). The JSON keys are the
// field names and the text follows the declaration order; unset strings are written as "".
#include <cstdint>
#include <string>
#include <vector>

#include "platform/json/Record.h"

namespace SQLModule::Runtime {

struct Image {
    std::string content;  // the picture as base64 text
};
TESSEL_JSON_RECORD(Image, content)

struct FeaturesItem {
    std::string type;
    int32_t maxResults = 0;
};
TESSEL_JSON_RECORD(FeaturesItem, type, maxResults)

struct ProductSearchParams {
    std::string productSet;  // projects/PROJECT/locations/LOCATION/productSets/SET
    std::vector<std::string> productCategories;
    std::string filter;
};
TESSEL_JSON_RECORD(ProductSearchParams, productSet, productCategories, filter)

struct ImageContext {
    ProductSearchParams productSearchParams;
};
TESSEL_JSON_RECORD(ImageContext, productSearchParams)

struct RequestsItem {
    Image image;
    std::vector<FeaturesItem> features;
    ImageContext imageContext;
};
TESSEL_JSON_RECORD(RequestsItem, image, features, imageContext)

struct GoogleVision_ProductSearchParamaters {
    std::vector<RequestsItem> requests;
};
TESSEL_JSON_RECORD(GoogleVision_ProductSearchParamaters, requests)

// The JSON text of the request, compact.
std::string EncodeSearchParamaters(const GoogleVision_ProductSearchParamaters& _parameters);

} // namespace SQLModule::Runtime
