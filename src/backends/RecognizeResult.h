#pragma once
// The image-classification server's reply to "/predict_vgg": the classes it found, best first.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/json/Record.h"

namespace SQLModule::Runtime {

struct ImageRecognizeDetail {
    std::string name;   // class name
    float score = 0.f;
};
TESSEL_JSON_RECORD(ImageRecognizeDetail, name, score)

struct RecognizeResult {
    int32_t code = 0;   // not looked at
    std::vector<ImageRecognizeDetail> data;
};
TESSEL_JSON_RECORD(RecognizeResult, code, data)

} // namespace SQLModule::Runtime
