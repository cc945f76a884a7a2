/*
 * Maps family names and styles to font sources and opens faces from them on demand. A source is
 * either a plain file or a catalog key, and registering one only records it. Find does the
 * opening, through Open and, for keys, ReadCatalogFont, and then keeps the face in its family.
 * FallbackChain is built on Find, so asking for a chain may open up to three faces. Failures are
 * remembered per family and style until that family is registered again or Reset runs.
 */
#include "platform/ui/FontLibrary.h"

#include <algorithm>
#include <cstdlib>

#include <fstream>
#include <iterator>

#include "platform/catalog/Asset.h"
#include "platform/catalog/CatalogDocument.h"
#include "platform/catalog/CatalogSystem.h"
#include "platform/catalog/PackageArchive.h"
#include "platform/catalog/ResourceLocator.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/settings/Settings.h"

namespace ui {
namespace {

// Text assets of the built-in catalog (the build copies the Debian packages' files).
constexpr const char* DejaVu = "DejaVuSans";
constexpr const char* MicroHei = "wqy-microhei";

// A setting, else the environment variable: "PATH" or "PATH#FACE".
bool Override(const char* _setting, const char* _variable, std::filesystem::path& _file, int& _face) {
    std::string value = settings::Settings::Current().Get(_setting);
    if (value.empty())
        if (const char* env = std::getenv(_variable)) value = env;
    if (value.empty()) return false;
    // The caller reuses one face variable for both overrides, so an index left by the first must
    // not carry over to the second.
    _face = 0;
    const size_t hash = value.rfind('#');
    // Only a non-empty, all-digit tail after the last '#' counts as a face index. "a.ttc#2" gives
    // file "a.ttc" and face 2, while "my#font.ttf" stays whole with face 0.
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
    // Built on the first call, and the constructor reads the overrides then. A setting changed
    // later has no effect until Reset registers the built-ins again.
    static FontLibrary library;
    return library;
}

FontLibrary::FontLibrary() { RegisterBuiltIns(); }

// Expects an empty family map, as in the constructor and after Reset. An override registers just
// the Normal style, and Find derives the others from it because no style files stand beside it.
void FontLibrary::RegisterBuiltIns() {
    std::filesystem::path file;
    int face = 0;
    const std::string latin(DefaultFamily);
    if (Override("UiFontLatin", "TESSEL_UIFONTLATIN", file, face)) {
        Register(latin, FontStyle::Normal, file, face);
    } else {
        RegisterCatalogFont(latin, FontStyle::Normal, DejaVu);
        RegisterCatalogFont(latin, FontStyle::Bold, std::string(DejaVu) + "-Bold");
        RegisterCatalogFont(latin, FontStyle::Italic, std::string(DejaVu) + "-Oblique");
        RegisterCatalogFont(latin, FontStyle::BoldAndItalic, std::string(DejaVu) + "-BoldOblique");
    }
    if (Override("UiFontCjk", "TESSEL_UIFONTCJK", file, face)) Register(std::string(CjkFamily), FontStyle::Normal, file, face);
    else RegisterCatalogFont(std::string(CjkFamily), FontStyle::Normal, MicroHei, 0);
}

void FontLibrary::RegisterCatalogFont(std::string _family, FontStyle _style, std::string _key, int _faceIndex) {
    Family& family = families[_family];
    family.Styles[_style] = Source{{}, std::move(_key), _faceIndex};
    // All styles are closed, not just this one, because a synthetic style may have been opened
    // from the Normal source being replaced. Pointers that Find returned for this family dangle
    // from here on.
    family.Open.clear();
    family.Failed.clear();
}

// The catalog is appended only once it has parsed and its locator exists, so a failure leaves the
// search order unchanged. Nothing has to be invalidated: a key that was missing is not in Failed,
// and the next Find looks here too.
engine::Result<void> FontLibrary::AddCatalog(const std::filesystem::path& _catalogFile) {
    std::ifstream in(_catalogFile, std::ios::binary);
    if (!in) return engine::Result<void>::Failure("ui: font catalog '" + _catalogFile.string() + "': cannot read it");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto document = catalog::CatalogDocument::Parse(text, _catalogFile.string());
    if (!document) return engine::Result<void>::Failure(document.Error());
    auto locator = catalog::ResourceLocator::Create(std::filesystem::absolute(_catalogFile).string(), std::move(document.Value()));
    if (!locator) return engine::Result<void>::Failure(locator.Error());
    catalogs.push_back(std::move(locator.Value()));
    return engine::Result<void>::Success();
}

// Drops the cached bytes along with the catalogs, so a later open must find its key again. Faces
// already open stay in their families.
void FontLibrary::ClearCatalogs() {
    catalogs.clear();
    catalogBytes.clear();
}

// Returns the cached bytes of a key, or reads them from the first catalog that lists the key in a
// local package. An entry in a remote package is passed over and the search goes on, but a local
// package that fails to open or read ends it with that error.
engine::Result<FontLibrary::CatalogBytes> FontLibrary::ReadCatalogFont(const std::string& _key) {
    using R = engine::Result<CatalogBytes>;
    if (auto cached = catalogBytes.find(_key); cached != catalogBytes.end()) return R::Success(cached->second);
    // Works on a copy so that the engine's locators can be appended for this search alone; the
    // added catalogs stay in front and win when both have the key.
    std::vector<std::shared_ptr<catalog::ResourceLocator>> searched = catalogs;
    if (engine::Engine* current = engine::Engine::TryCurrent())
        if (auto* system = current->FindSubsystem<catalog::CatalogSystem>())
            searched.insert(searched.end(), system->GetResourceLocators().begin(), system->GetResourceLocators().end());
    for (const auto& locator : searched) {
        const catalog::AssetEntry* entry = locator->Find(_key, catalog::TextAsset::TypeName);
        if (!entry) continue;
        const catalog::PackageLocation& package = locator->GetPackage(entry->Package);
        if (!package.IsLocal) continue;  // fonts come with the app, not over the network
        auto archive = catalog::PackageArchive::Open(package.Address);
        if (!archive) return R::Failure(archive.Error());
        auto bytes = archive->Read(entry->Path);
        if (!bytes) return R::Failure(bytes.Error());
        CatalogBytes read{std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes.Value())),
                          std::filesystem::path(package.Address) / entry->Path};
        // Stored before the move below empties the local value. Both copies share one byte buffer,
        // so several faces of a file need a single read.
        catalogBytes[_key] = read;
        return R::Success(std::move(read));
    }
    return R::Failure("no catalog has it");
}

engine::Result<std::unique_ptr<Font>> FontLibrary::Open(const std::string& _family, const Source& _source, bool _bold, bool _italic) {
    if (_source.Key.empty()) return Font::Open(_family, _source.File, _source.FaceIndex, _bold, _italic);
    auto read = ReadCatalogFont(_source.Key);
    if (!read) return engine::Result<std::unique_ptr<Font>>::Failure("font '" + _family + "' (catalog key '" + _source.Key + "'): " + read.Error());
    return Font::FromMemory(_family, read->Bytes, read->Source, _source.FaceIndex, _bold, _italic);
}

// Like RegisterCatalogFont, this forgets the open faces and failures of the whole family, so the
// next Find starts afresh from the new source.
void FontLibrary::Register(std::string _family, FontStyle _style, std::filesystem::path _file, int _faceIndex) {
    Family& family = families[_family];
    family.Styles[_style] = Source{std::move(_file), {}, _faceIndex};
    family.Open.clear();
    family.Failed.clear();
}

bool FontLibrary::HasFamily(std::string_view _family) const { return families.find(_family) != families.end(); }

// Looks for an open face, then a recorded failure, and only then opens the source. A repeated
// request therefore costs only lookups, unless its catalog key is still missing.
const Font* FontLibrary::Find(std::string_view _family, FontStyle _style) {
    auto it = families.find(_family.empty() ? DefaultFamily : _family);
    if (it == families.end()) return nullptr;
    Family& family = it->second;
    if (auto open = family.Open.find(_style); open != family.Open.end()) return open->second.get();
    if (family.Failed.count(_style)) return nullptr;
    auto own = family.Styles.find(_style);
    // A style without its own source borrows Normal and has the missing traits synthesised:
    // BoldAndItalic with just a Normal file opens that file with both flags set.
    const bool synthetic = own == family.Styles.end();
    const auto source = synthetic ? family.Styles.find(FontStyle::Normal) : own;
    if (source == family.Styles.end()) {
        family.Failed.insert(_style);
        return nullptr;
    }
    const bool bold = synthetic && (_style == FontStyle::Bold || _style == FontStyle::BoldAndItalic);
    const bool italic = synthetic && (_style == FontStyle::Italic || _style == FontStyle::BoldAndItalic);
    auto opened = Open(it->first, source->second, bold, italic);
    if (!opened) {
        // A key no catalog has yet is tried again later (once its catalog is registered).
        const bool missing = !source->second.Key.empty() && !catalogBytes.count(source->second.Key);
        // Bytes are cached only after a successful read, so a key with cached bytes failed in the
        // font itself and is not tried again. Without them the style stays out of Failed, and
        // missingReported limits the log to one line per key.
        if (!missing) family.Failed.insert(_style);
        if (!missing || missingReported.insert(source->second.Key).second) engine::Log::Error("ui: " + opened.Error());
        return nullptr;
    }
    const Font* font = opened.Value().get();
    family.Open[_style] = std::move(opened.Value());
    return font;
}

std::vector<const Font*> FontLibrary::FallbackChain(std::string_view _family, FontStyle _style) {
    std::vector<const Font*> chain;
    // For an empty family the first two names are both "Default"; Find returns the same pointer
    // twice and the check below keeps one. Families that give null are left out, so the chain can
    // be empty.
    for (std::string_view name : {_family.empty() ? DefaultFamily : _family, DefaultFamily, CjkFamily}) {
        const Font* font = Find(name, _style);
        if (font && std::find(chain.begin(), chain.end(), font) == chain.end()) chain.push_back(font);
    }
    return chain;
}

// Destroys every face, so pointers from Find or FallbackChain must not be used afterwards. Added
// catalogs and their cached bytes survive, while missing keys may be logged again.
void FontLibrary::Reset() {
    families.clear();
    missingReported.clear();
    RegisterBuiltIns();
}

} // namespace ui
