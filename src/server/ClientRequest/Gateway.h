#pragma once
// Gateway: the endpoint table of the product API server and the product's web pages.
// Static only; every accessor reads the current settings ("BaseUrl", "BasePageUrl": https,
// no trailing slash) at the call, so nothing is built into the code and an unset setting
// gives a relative text. The four page addresses also read the stored language at each use
// (through LocalCookies::Language(), which logs it). Main thread.
#include <string>

namespace Networking::Runtime::ClientRequest {

class Gateway {
public:
    Gateway() = delete;

    static std::string BaseUrl();
    static std::string BasePageUrl();

    static std::string SignInUrl();            // BaseUrl + "/api/login"
    static std::string GetAdUrl();             // BaseUrl + "/api/getAd"
    static std::string ProjectList();          // BaseUrl + "/api/projectList"
    static std::string GetProjectDetail();     // BaseUrl + "/api/getProjectDetail"
    static std::string GetVersion();           // BaseUrl + "/api/version"
    static std::string GetRecognizeProject();  // BaseUrl + "/api/recognizeProject"

    // Web pages for the embedded browser, not API calls.
    static std::string DownloadPage();  // BasePageUrl + "/#/downpage?lang=" + language + "&entrypoint=byapp"
    static std::string ModifyUser();    // BasePageUrl + "/#/?lang=" + language + "&device=" (caller appends the id)
    static std::string Privacy();       // BasePageUrl + "/#/privacy?lang=" + language
    static std::string About();         // BasePageUrl + "/#/about?lang=" + language
};

} // namespace Networking::Runtime::ClientRequest
