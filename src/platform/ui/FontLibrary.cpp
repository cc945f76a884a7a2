#include "platform/ui/FontLibrary.h"

#include <algorithm>
#include <cstdlib>

#include "platform/engine/Log.h"
#include "platform/settings/Settings.h"

namespace ui {
namespace {

constexpr const char* DejaVu = "/usr/share/fonts/truetype/dejavu/";
constexpr const char* MicroHei = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// A setting, else the environment variable: "PATH" or "PATH#FACE".
bool Override(const char* _setting, const char* _variable, std::filesystem::path& _file, int& _face) {
    std::string value = settings::Settings::Current().Get(_setting);
    if (value.empty())
        if (const char* env = std::getenv(_variable)) value = env;
    if (value.empty()) return false;
    _face = 0;
    const size_t hash = value.rfind('#');
    if (hash != std::string::npos && hash + 1 < value.size() &&
        std::all_of(value.begin() + static_cast<std::ptrdiff_t>(hash) + 1, value.end(), [](char _c) { return _c >= '0' && _c <= '9'; })) {
        _face = std::stoi(value.substr(hash + 1));
        value.resize(hash);
    }
    _file = value;
    return true;
}

} // namespace

FontLibrary& FontLibrary::Instance() {
    static FontLibrary library;
    return library;
}

FontLibrary::FontLibrary() { RegisterBuiltIns(); }

void FontLibrary::RegisterBuiltIns() {
    std::filesystem::path file;
    int face = 0;
    const std::string latin(DefaultFamily);
    if (Override("UiFontLatin", "TESSEL_UIFONTLATIN", file, face)) {
        Register(latin, FontStyle::Normal, file, face);
    } else {
        Register(latin, FontStyle::Normal, std::string(DejaVu) + "DejaVuSans.ttf");
        Register(latin, FontStyle::Bold, std::string(DejaVu) + "DejaVuSans-Bold.ttf");
        Register(latin, FontStyle::Italic, std::string(DejaVu) + "DejaVuSans-Oblique.ttf");
        Register(latin, FontStyle::BoldAndItalic, std::string(DejaVu) + "DejaVuSans-BoldOblique.ttf");
    }
    if (Override("UiFontCjk", "TESSEL_UIFONTCJK", file, face)) Register(std::string(CjkFamily), FontStyle::Normal, file, face);
    else Register(std::string(CjkFamily), FontStyle::Normal, MicroHei, 0);
}

void FontLibrary::Register(std::string _family, FontStyle _style, std::filesystem::path _file, int _faceIndex) {
    Family& family = families[_family];
    family.Styles[_style] = Source{std::move(_file), _faceIndex};
    family.Open.clear();
    family.Failed.clear();
}

bool FontLibrary::HasFamily(std::string_view _family) const { return families.find(_family) != families.end(); }

const Font* FontLibrary::Find(std::string_view _family, FontStyle _style) {
    auto it = families.find(_family.empty() ? DefaultFamily : _family);
    if (it == families.end()) return nullptr;
    Family& family = it->second;
    if (auto open = family.Open.find(_style); open != family.Open.end()) return open->second.get();
    if (family.Failed.count(_style)) return nullptr;
    auto own = family.Styles.find(_style);
    const bool synthetic = own == family.Styles.end();
    const auto source = synthetic ? family.Styles.find(FontStyle::Normal) : own;
    if (source == family.Styles.end()) {
        family.Failed.insert(_style);
        return nullptr;
    }
    const bool bold = synthetic && (_style == FontStyle::Bold || _style == FontStyle::BoldAndItalic);
    const bool italic = synthetic && (_style == FontStyle::Italic || _style == FontStyle::BoldAndItalic);
    auto opened = Font::Open(it->first, source->second.File, source->second.FaceIndex, bold, italic);
    if (!opened) {
        family.Failed.insert(_style);
        engine::Log::Error("ui: " + opened.Error());
        return nullptr;
    }
    const Font* font = opened.Value().get();
    family.Open[_style] = std::move(opened.Value());
    return font;
}

std::vector<const Font*> FontLibrary::FallbackChain(std::string_view _family, FontStyle _style) {
    std::vector<const Font*> chain;
    for (std::string_view name : {_family.empty() ? DefaultFamily : _family, DefaultFamily, CjkFamily}) {
        const Font* font = Find(name, _style);
        if (font && std::find(chain.begin(), chain.end(), font) == chain.end()) chain.push_back(font);
    }
    return chain;
}

void FontLibrary::Reset() {
    families.clear();
    RegisterBuiltIns();
}

} // namespace ui
