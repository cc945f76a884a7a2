#pragma once
// ui::FontLibrary: the named font families texts use, and the faces opened for them.
//
// Families: "Default" (Latin; DejaVu Sans from fonts-dejavu-core, with its bold, oblique
// and bold-oblique files) and "CJK" (WenQuanYi Micro Hei from fonts-wqy-microhei, styles
// synthetic). The build copies these files into the app's built-in catalog (text assets
// "DejaVuSans", "DejaVuSans-Bold", "DejaVuSans-Oblique", "DejaVuSans-BoldOblique",
// "wqy-microhei"), and faces are read from there, never from the system: from the catalogs
// added with AddCatalog, then from the local catalogs of the current engine's
// catalog::CatalogSystem, in their order. A key no catalog has yet is logged once and tried
// again on the next use (the catalog may be registered later). Each family's regular face
// can be overridden by the setting UiFontLatin / UiFontCjk (settings::Settings::Current())
// or the environment variable TESSEL_UIFONTLATIN / TESSEL_UIFONTCJK, as a font file "PATH"
// or "PATH#FACE". An override replaces the family's style files too (styles become
// synthetic).
// A text asks for a family (empty: "Default"); characters that family lacks are taken from
// the next face of its fallback chain: the family, then "Default", then "CJK".
// A family whose file does not open is reported once as an error and skipped.
//
// Process-wide, lazily created; faces open on first use and stay until Reset. Main thread.
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Result.h"
#include "platform/ui/Font.h"

namespace catalog {
class ResourceLocator;
}

namespace ui {

class FontLibrary {
public:
    static constexpr std::string_view DefaultFamily = "Default";
    static constexpr std::string_view CjkFamily = "CJK";

    static FontLibrary& Instance();

    // Adds or replaces the file of one style of a family (faces already open are closed).
    void Register(std::string _family, FontStyle _style, std::filesystem::path _file, int _faceIndex = 0);
    // The same with a text asset of the catalogs, by key.
    void RegisterCatalogFont(std::string _family, FontStyle _style, std::string _key, int _faceIndex = 0);
    // A local catalog file whose font assets come before the engine's catalogs (programs and
    // tests without an engine); fails when the catalog does not load.
    engine::Result<void> AddCatalog(const std::filesystem::path& _catalogFile);
    void ClearCatalogs();
    bool HasFamily(std::string_view _family) const;

    // The face for the style: its own file, else the family's regular file with a synthetic
    // style. Null when the family is unknown or its file does not open.
    const Font* Find(std::string_view _family, FontStyle _style = FontStyle::Normal);
    // The faces tried for each character, in order, without repeats or missing faces.
    std::vector<const Font*> FallbackChain(std::string_view _family, FontStyle _style = FontStyle::Normal);

    // Closes every face and returns to the built-in families and overrides.
    void Reset();

private:
    FontLibrary();
    struct Source {
        std::filesystem::path File;
        std::string Key;  // a catalog's text asset instead of a file
        int FaceIndex = 0;
    };
    struct CatalogBytes {
        std::shared_ptr<const std::vector<std::uint8_t>> Bytes;
        std::filesystem::path Source;  // package file / path inside it
    };
    engine::Result<std::unique_ptr<Font>> Open(const std::string& _family, const Source& _source, bool _bold, bool _italic);
    engine::Result<CatalogBytes> ReadCatalogFont(const std::string& _key);
    struct Family {
        std::map<FontStyle, Source> Styles;  // Normal is required to open anything
        std::map<FontStyle, std::unique_ptr<Font>> Open;
        std::set<FontStyle> Failed;
    };
    void RegisterBuiltIns();

    std::map<std::string, Family, std::less<>> families;
    std::vector<std::shared_ptr<catalog::ResourceLocator>> catalogs;
    std::map<std::string, CatalogBytes> catalogBytes;  // read once per key, shared by its faces
    std::set<std::string> missingReported;
};

} // namespace ui
