#pragma once
// The cloud recognizers' addresses and credentials, read from the current settings
// (docs/settings.md). Empty settings give empty addresses: nothing is built into the code.
// A URL with a credential or token in it is never logged; LoggableUrl drops the query.
#include <string>
#include <string_view>

namespace TesselModule::Runtime::Cores::ARAlgorithm {

struct CloudRecognizeSettings {
    // BaiduTokenUrl with the client-credentials query of BaiduApiKey and BaiduSecretKey.
    static std::string BaiduTokenGateway();
    // BaiduRecognizeUrl as set; the token is appended to it directly.
    static std::string BaiduRequestGateway();
    // CustomRecognizeBaseUrl + "/predict_vgg".
    static std::string CustomPredictGateway();
    // CustomRecognizeTimeout and GoogleVisionTimeout in seconds; 0 (no limit) when unset.
    static double CustomTimeout();
    static double GoogleVisionTimeout();
    // GoogleVisionUrl with "key" = GoogleVisionApiKey in the query.
    static std::string GoogleVisionGateway();
    static std::string GoogleVisionProductSet();
};

// _url without its query and fragment.
std::string LoggableUrl(std::string_view _url);

} // namespace TesselModule::Runtime::Cores::ARAlgorithm
