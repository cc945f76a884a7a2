/*
 * Packs a folder tree into one zip package and the catalog.json that lists it. The sorted source
 * list is walked twice, once for the theme and once for all other files, which are told apart by
 * suffix and added to a PackageBuilder. Checks that need the whole set, such as atlas textures,
 * localized keys and template references, wait until that walk is done. Output is written only
 * after they have all passed.
 */
#include "BuiltinPacker.h"

#include <algorithm>
#include <map>
#include <system_error>

#include "AtlasCheck.h"
#include "Files.h"
#include "ImageCheck.h"
#include "LocalizedKeys.h"
#include "PackageBuilder.h"
#include "StandIns.h"
#include "TemplateCheck.h"
#include "Theme.h"
#include "platform/catalog/CatalogDocument.h"

namespace pack {

namespace {

namespace fs = std::filesystem;
using Void = engine::Result<void>;

constexpr const char* PackageName = "builtin";
constexpr const char* TemplateSuffix = ".template.json";
constexpr const char* AtlasSuffix = ".atlas.json";

// Every file under _folder with its path relative to it, sorted, dot entries and device/ left out.
engine::Result<std::vector<std::pair<fs::path, std::string>>> Sources(const fs::path& _folder) {
    using R = engine::Result<std::vector<std::pair<fs::path, std::string>>>;
    std::vector<std::pair<fs::path, std::string>> found;
    std::error_code error;
    // The error-code overloads end the loop instead of throwing, and a half-read tree is then
    // reported as a failure below rather than packed.
    fs::recursive_directory_iterator it(_folder, error), end;
    for (; !error && it != end; it.increment(error)) {
        const fs::path relative = it->path().lexically_relative(_folder);
        const std::string name = it->path().filename().string();
        // depth() is 0 for direct children, so DIR/device is left out while a folder DIR/ui/device
        // is packed.
        const bool skipped = name.front() == '.' || (it.depth() == 0 && name == "device" && it->is_directory());
        if (skipped) {
            // Without this the walk would still enter the skipped folder and collect the files
            // below it.
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file()) found.emplace_back(it->path(), relative.generic_string());
    }
    if (error) return R::Failure(At(_folder, "cannot be listed: " + error.message()));
    // Directory order is unspecified; sorting by relative path gives the same order of adding, and
    // the same first error, on each run.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return R::Success(std::move(found));
}

} // namespace

engine::Result<PackReport> PackBuiltin(const fs::path& _folder, const fs::path& _out) {
    using R = engine::Result<PackReport>;
    std::error_code error;
    if (!fs::is_directory(_folder, error)) return R::Failure(At(_folder, "no such folder"));
    auto sources = Sources(_folder);
    if (!sources) return R::Failure(sources.Error());

    PackageBuilder package(PackageName);
    std::map<std::string, ImageInfo> images;
    std::vector<std::pair<fs::path, std::vector<std::uint8_t>>> atlases;
    std::vector<std::pair<fs::path, std::vector<AssetReference>>> references;
    std::map<std::string, std::string> standIns;
    LocalizedKeys localized;
    Theme theme;  // read before any template, which it expands
    // A pass of its own, because a template may sort before the theme file. With no theme file,
    // templates are expanded with a default Theme.
    for (const auto& [file, path] : sources.Value()) {
        if (path != ThemeFile) continue;
        auto text = ReadText(file);
        if (!text) return R::Failure(text.Error());
        auto parsed = Theme::Parse(text.Value());
        if (!parsed) return R::Failure(At(file, parsed.Error()));
        theme = std::move(parsed.Value());
    }
    for (const auto& [file, path] : sources.Value()) {
        if (path == ThemeFile) continue;  // expanded into the templates, not a file of the package
        auto bytes = ReadBytes(file);
        if (!bytes) return R::Failure(bytes.Error());
        std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        if (path == StandInsFile) {  // catalog entries, not a file of the package
            auto parsed = ParseStandIns(text);
            if (!parsed) return R::Failure(At(file, parsed.Error()));
            standIns = std::move(parsed.Value());
            continue;
        }
        std::string key, type;
        // Both compound suffixes are tested before the catch-all: menu.template.json becomes the
        // template "menu", where the last branch would make it a text asset "menu.template".
        if (HasSuffix(file, TemplateSuffix)) {
            auto expanded = theme.Expand(text);
            if (!expanded) return R::Failure(At(file, expanded.Error()));
            // The expanded text replaces the file's bytes, so the check and the package see the
            // same template. The view is renewed afterwards because assign may move the buffer.
            bytes.Value().assign(expanded->begin(), expanded->end());
            text = std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
            auto checked = CheckTemplate(text);
            if (!checked) return R::Failure(At(file, checked.Error()));
            references.emplace_back(file, std::move(checked.Value()));
            localized.AddTemplate(file, text);
            key = StripSuffix(file, TemplateSuffix), type = "template";
        } else if (HasSuffix(file, AtlasSuffix)) {
            // Kept as a copy, since the bytes themselves are moved into the package at the end of
            // this pass.
            atlases.emplace_back(file, bytes.Value());  // checked once every texture is known
            key = StripSuffix(file, AtlasSuffix), type = "spriteAtlas";
        } else if (IsImageFile(file)) {
            auto image = CheckImage(file, bytes.Value());
            if (!image) return R::Failure(image.Error());
            images[path] = image.Value();
            key = file.stem().string(), type = "texture";
        } else {
            key = file.stem().string(), type = "text";
            localized.AddText(key, text);
        }
        // bytes is given away here, so each use of text has to come before this line.
        if (auto added = package.AddFile(path, std::move(bytes.Value()), file); !added) return R::Failure(added.Error());
        if (auto asset = package.AddAsset(key, type, path); !asset) return R::Failure(asset.Error());
    }
    for (const auto& [file, bytes] : atlases) {
        auto atlas = CheckAtlas(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        if (!atlas) return R::Failure(At(file, atlas.Error()));
        const catalog::AssetEntry* texture = package.FindByPath(atlas->Texture);
        if (!texture || texture->Type != "texture")
            return R::Failure(At(file, "texture: '" + atlas->Texture + "' is not a texture of the built-in catalog"));
        // at() relies on the image branch having stored a size for each texture asset added so
        // far; a texture added before this point in another way would make it throw.
        if (auto inside = CheckAtlasBounds(atlas.Value(), images.at(texture->Path)); !inside)
            return R::Failure(At(file, inside.Error()));
    }
    if (auto keys = localized.Check(); !keys) return R::Failure(keys.Error());
    if (auto added = AddStandIns(package, standIns); !added) return R::Failure(At(_folder / StandInsFile, added.Error()));
    for (const auto& [file, found] : references)
        if (auto resolved = package.CheckReferences(found, file); !resolved) return R::Failure(resolved.Error());

    catalog::CatalogDocument document;
    PackReport report;
    // Stays empty when there are no assets, so the clean-up below is given no package to keep.
    std::string keep;
    if (!package.Assets().empty()) {
        auto entry = package.WriteInto(_out);
        if (!entry) return R::Failure(entry.Error());
        keep = entry->Url;
        document.Packages.push_back(entry.Value());
        document.Assets = package.Assets();
        report.Written.push_back(_out / entry->Url);
    }
    const fs::path file = _out / "catalog.json";
    // Validated before the write, so a catalog that breaks the rules does not replace the one on
    // disk.
    if (auto valid = document.Validate(file.string()); !valid) return R::Failure(valid.Error());
    if (auto written = WriteAtomically(file, document.Write()); !written) return R::Failure(written.Error());
    // Comes after the new catalog is in place: until then the catalog on disk may still name an
    // older package.
    RemoveOtherPackages(_out, PackageName, keep);
    report.Written.insert(report.Written.begin(), file);
    return R::Success(std::move(report));
}

} // namespace pack
