/*
 * Builds the recognizers' URLs and timeouts from the current settings, read anew on every call.
 * QueryValue escapes a single value, WithQuery attaches a finished query to an address, and
 * Seconds turns a setting into a usable time limit; the public getters combine these helpers.
 */
#include "tracking/CloudRecognizeSettings.h"

#include <cstdlib>

#include "platform/settings/Settings.h"

namespace TesselModule::Runtime::Cores::ARAlgorithm {

namespace {

// RFC 3986 unreserved characters kept, every other byte %XX.
std::string QueryValue(std::string_view _text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned, since a negative char would index outside Hex. A slash
    // (0x2F) becomes %2F: 0x2F >> 4 is 2 and 0x2F & 15 is 15, the digit F.
    for (unsigned char c : _text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                                c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += Hex[c >> 4];
            out += Hex[c & 15];
        }
    }
    return out;
}

std::string WithQuery(const std::string& _url, const std::string& _query) {
    // An unset address stays empty, so callers never get a bare query holding credentials.
    if (_url.empty()) return {};
    return _url + (_url.find('?') == std::string::npos ? "?" : "&") + _query;
}

double Seconds(std::string_view _key) {
    const std::string text = settings::Settings::Current().Get(_key);
    if (text.empty()) return 0.0;
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    // strtod leaves end at the start when it finds no number. So "2.5" gives 2.5, while "abc" and
    // "-3" both give 0.
    return end != text.c_str() && seconds > 0.0 ? seconds : 0.0;
}

} // namespace

std::string CloudRecognizeSettings::BaiduTokenGateway() {
    const settings::Settings& current = settings::Settings::Current();
    // Key and secret are escaped so that an & or = inside them cannot split the query.
    return WithQuery(current.Get("BaiduTokenUrl"), "grant_type=client_credentials&client_id=" +
                                                       QueryValue(current.Get("BaiduApiKey")) +
                                                       "&client_secret=" + QueryValue(current.Get("BaiduSecretKey")));
}

std::string CloudRecognizeSettings::BaiduRequestGateway() { return settings::Settings::Current().Get("BaiduRecognizeUrl"); }

std::string CloudRecognizeSettings::CustomPredictGateway() {
    const std::string base = settings::Settings::Current().Get("CustomRecognizeBaseUrl");
    return base.empty() ? std::string() : base + "/predict_vgg";
}

double CloudRecognizeSettings::CustomTimeout() { return Seconds("CustomRecognizeTimeout"); }

double CloudRecognizeSettings::GoogleVisionTimeout() { return Seconds("GoogleVisionTimeout"); }

std::string CloudRecognizeSettings::GoogleVisionGateway() {
    const settings::Settings& current = settings::Settings::Current();
    return WithQuery(current.Get("GoogleVisionUrl"), "key=" + QueryValue(current.Get("GoogleVisionApiKey")));
}

std::string CloudRecognizeSettings::GoogleVisionProductSet() {
    return settings::Settings::Current().Get("GoogleVisionProductSet");
}

std::string LoggableUrl(std::string_view _url) {
    // With neither character present find_first_of gives npos, and substr keeps the whole text.
    return std::string(_url.substr(0, _url.find_first_of("?#")));
}

} // namespace TesselModule::Runtime::Cores::ARAlgorithm
