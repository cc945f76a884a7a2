/*
 * Mirrors the JSON tree of a product search reply as plain structs that the codec fills by field
 * name. Decoding starts at GoogleVision_ProductSearchResponse and goes down through its responses
 * to their search results. Matches can appear in a flat list and again in groups, each with its
 * own outline. The types are declared from the leaves up, because each holds the earlier ones by
 * value.
 */
#pragma once
// The product search's reply, for callers that decode the raw reply text themselves.
#include <string>
#include <vector>

#include "platform/json/Record.h"

namespace SQLModule::Runtime {

struct ProductLabelsItem {
    std::string key;
    std::string value;
};
// The names listed here are also the JSON keys, so renaming a field changes which key is read.
TESSEL_JSON_RECORD(ProductLabelsItem, key, value)

struct Product {
    std::string name;
    std::string displayName;
    std::string productCategory;
    std::vector<ProductLabelsItem> productLabels;
};
TESSEL_JSON_RECORD(Product, name, displayName, productCategory, productLabels)

struct ResultsItem {
    Product product;
    // A reply without this key leaves 0.0, so a zero does not prove that a score was sent.
    double score = 0.0;
    std::string image;
};
TESSEL_JSON_RECORD(ResultsItem, product, score, image)

struct NormalizedVerticesItem {
    // Fractions of the picture's width and height, not pixels: x = 0.25 in a picture 800 pixels
    // wide is pixel 200.
    double x = 0.0;
    double y = 0.0;
};
TESSEL_JSON_RECORD(NormalizedVerticesItem, x, y)

struct BoundingPoly {
    std::vector<NormalizedVerticesItem> normalizedVertices;
};
TESSEL_JSON_RECORD(BoundingPoly, normalizedVertices)

struct ObjectAnnotationsItem {
    std::string mid;
    std::string name;
    double score = 0.0;
};
TESSEL_JSON_RECORD(ObjectAnnotationsItem, mid, name, score)

struct ProductGroupedResultsItem {
    BoundingPoly boundingPoly;
    // The matches for this outline alone; the flat list in ProductSearchResults is separate, so
    // adding the two together could count a product twice.
    std::vector<ResultsItem> results;
    std::vector<ObjectAnnotationsItem> objectAnnotations;
};
TESSEL_JSON_RECORD(ProductGroupedResultsItem, boundingPoly, results, objectAnnotations)

struct ProductSearchResults {
    std::string indexTime;
    std::vector<ResultsItem> results;
    std::vector<ProductGroupedResultsItem> productGroupedResults;
};
TESSEL_JSON_RECORD(ProductSearchResults, indexTime, results, productGroupedResults)

struct ResponsesItem {
    ProductSearchResults productSearchResults;
};
TESSEL_JSON_RECORD(ResponsesItem, productSearchResults)

struct GoogleVision_ProductSearchResponse {
    // Can be empty, so check before taking the first element.
    std::vector<ResponsesItem> responses;
};
TESSEL_JSON_RECORD(GoogleVision_ProductSearchResponse, responses)

// Same shapes as ResultsItem, Product and ProductLabelsItem.
struct SearchProductLabelsItem {
    std::string key;
    std::string value;
};
TESSEL_JSON_RECORD(SearchProductLabelsItem, key, value)

struct SearchProduct {
    std::string name;
    std::string displayName;
    std::string productCategory;
    // Holds ProductLabelsItem, so code that walks these labels needs that type and not
    // SearchProductLabelsItem.
    std::vector<ProductLabelsItem> productLabels;
};
TESSEL_JSON_RECORD(SearchProduct, name, displayName, productCategory, productLabels)

struct SearchResultsItem {
    SearchProduct product;
    double score = 0.0;
    std::string image;
};
TESSEL_JSON_RECORD(SearchResultsItem, product, score, image)

} // namespace SQLModule::Runtime
