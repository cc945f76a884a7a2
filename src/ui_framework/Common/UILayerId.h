#pragma once
// UILayerId: a page identifier, the asset-catalog key of the page's object template.
// Identifiers are compared by identity: only the static instances below are used, so a
// `const UILayerId*` serves as a dictionary key. Not copyable, to keep it that way.
#include <string>

namespace Kiln_UIFramework::Runtime::Common {

class UILayerId {
public:
    explicit UILayerId(std::string _assetPath) : AssetPath(std::move(_assetPath)) {}
    UILayerId(const UILayerId&) = delete;
    UILayerId& operator=(const UILayerId&) = delete;

    const std::string AssetPath;

    static const UILayerId SettingPage;
    static const UILayerId HomePage;
    static const UILayerId FeaturesPage;
    static const UILayerId ARPageId;
    static const UILayerId DetailPage;
    static const UILayerId ContentPage;
    static const UILayerId AlertWindow;
    static const UILayerId LoadingPage;
    static const UILayerId ErrorPage;
    static const UILayerId Empty;
    static const UILayerId NewVersionPage_Options;
    static const UILayerId NewVersionPage_Force;
};

inline const UILayerId UILayerId::SettingPage{"SettingPage"};
inline const UILayerId UILayerId::HomePage{"HomePage"};
inline const UILayerId UILayerId::FeaturesPage{"FeaturesPage"};
inline const UILayerId UILayerId::ARPageId{"ARPage"};
inline const UILayerId UILayerId::DetailPage{"DetailPage"};
inline const UILayerId UILayerId::ContentPage{"ContentPage"};
inline const UILayerId UILayerId::AlertWindow{"AlertWindow"};
inline const UILayerId UILayerId::LoadingPage{"LoadingPage"};
inline const UILayerId UILayerId::ErrorPage{"ErrorPage"};
inline const UILayerId UILayerId::Empty{"EmptyPage"};
inline const UILayerId UILayerId::NewVersionPage_Options{"NewVersionPage_Options"};
inline const UILayerId UILayerId::NewVersionPage_Force{"NewVersionPage_Force"};

} // namespace Kiln_UIFramework::Runtime::Common
