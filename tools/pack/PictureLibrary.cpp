/*
 * Checks a folder of pictures against its sidecar and turns it into package files plus a JSON
 * library document registered as an asset. The sidecar is read on its own first, so that a caller
 * can name the package from it before the builder exists. Adding the library then matches images
 * and widths in both directions before it puts anything into the package. The first problem ends
 * the work, and pictures added before a later one fails stay in the builder.
 */
#include "PictureLibrary.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cmath>
#include <map>

#include "Files.h"
#include "ImageCheck.h"
#include "platform/catalog/Checksums.h"

namespace pack {

namespace {

using Json = nlohmann::json;

// Accepts names that can stand as a single file name: "poster-2.v1" passes, while "", "..",
// ".hidden" and "a/b" are refused.
bool IsPlainName(std::string_view _name) {
    if (_name.empty() || _name.front() == '.') return false;
    // The cast matters because isalnum is undefined for negative char values, which bytes above
    // 127 become where char is signed.
    for (char c : _name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.')) return false;
    return true;
}

} // namespace

engine::Result<PictureSidecar> ReadPictureSidecar(const std::filesystem::path& _folder) {
    using R = engine::Result<PictureSidecar>;
    const std::filesystem::path file = _folder / PictureSidecarFile;
    std::error_code error;
    if (!std::filesystem::is_directory(_folder, error)) return R::Failure(At(_folder, "no such folder"));
    if (!std::filesystem::is_regular_file(file, error))
        return R::Failure(At(file, "missing: it gives each picture's width in metres"));
    auto parsed = ReadJson(file);
    if (!parsed) return R::Failure(parsed.Error());
    const Json document = std::move(parsed).Value();
    if (!document.is_object()) return R::Failure(At(file, "expected an object"));
    // A missing key yields the null default, which equals neither expected value, so an absent and
    // a wrong entry fail with the same message.
    if (document.value("format", Json()) != "tessel-pictures") return R::Failure(At(file, "format: expected \"tessel-pictures\""));
    if (document.value("version", Json()) != 1) return R::Failure(At(file, "version: expected 1"));
    PictureSidecar sidecar;
    // Without this key the struct's default bundle name stays in force.
    if (auto bundle = document.find("bundle"); bundle != document.end()) {
        if (!bundle->is_string() || !IsPlainName(bundle->get<std::string>()))
            return R::Failure(At(file, "bundle: expected a file name of letters, digits, '-', '_' and '.'"));
        sidecar.BundleName = bundle->get<std::string>();
    }
    auto pictures = document.find("pictures");
    if (pictures == document.end() || !pictures->is_object())
        return R::Failure(At(file, "pictures: expected an object of picture name to width in metres"));
    for (auto it = pictures->begin(); it != pictures->end(); ++it) {
        const std::string where = "pictures '" + it.key() + "'";
        if (!IsPlainName(it.key())) return R::Failure(At(file, where + ": not a usable picture name"));
        // is_number has to be tested first, since get<double> throws on other types. A width of 0
        // or -0.4 is refused; an integer such as 1 is accepted.
        if (!it.value().is_number() || !std::isfinite(it.value().get<double>()) || it.value().get<double>() <= 0)
            return R::Failure(At(file, where + ": the width must be a positive number of metres"));
        sidecar.Widths[it.key()] = it.value().get<double>();
    }
    if (sidecar.Widths.empty()) return R::Failure(At(file, "pictures: names no picture"));
    return R::Success(std::move(sidecar));
}

// Hashes the name together with the image bytes, so equal images under two names get different
// identities. The line break after the name keeps the parts apart: without it, "ab" with image "c"
// would hash like "a" with image "bc". The file extension plays no part.
std::string PictureGuid(std::string_view _name, std::span<const std::uint8_t> _image) {
    std::vector<std::uint8_t> input;
    const std::string head = "tessel-picture\n" + std::string(_name) + "\n";
    input.reserve(head.size() + _image.size());
    input.insert(input.end(), head.begin(), head.end());
    input.insert(input.end(), _image.begin(), _image.end());
    return catalog::VersionHash(input);
}

engine::Result<PictureLibraryInfo> AddPictureLibrary(const std::filesystem::path& _folder, const PictureSidecar& _sidecar,
                                                     PackageBuilder& _package) {
    using R = engine::Result<PictureLibraryInfo>;
    const std::filesystem::path sidecarFile = _folder / PictureSidecarFile;
    const PictureSidecar* sidecar = &_sidecar;
    std::error_code error;

    auto entries = ListFolder(_folder);
    if (!entries) return R::Failure(entries.Error());
    std::map<std::string, std::filesystem::path> images;  // picture name -> file
    for (const auto& entry : entries.Value()) {
        if (entry.filename() == PictureSidecarFile) continue;
        if (!std::filesystem::is_regular_file(entry, error) || !IsImageFile(entry))
            return R::Failure(At(entry, "unexpected in a picture folder (only pictures.json and .png/.jpg images)"));
        // Images are keyed by file name without extension, so poster.png and poster.jpg both claim
        // "poster" and the second is refused.
        const std::string name = entry.stem().string();
        if (auto taken = images.find(name); taken != images.end())
            return R::Failure(At(entry, "a second image for picture '" + name + "' (also " + taken->second.string() + ")"));
        if (!sidecar->Widths.count(name)) return R::Failure(At(entry, "picture '" + name + "' has no width in pictures.json"));
        images.emplace(name, entry);
    }
    // The loop above proved that each image has a width; this one proves that each width has an
    // image. After both, the at() lookup below cannot throw.
    for (const auto& [name, width] : sidecar->Widths)
        if (!images.count(name)) return R::Failure(At(sidecarFile, "pictures '" + name + "': no image " + name + ".png or " + name + ".jpg"));

    PictureLibraryInfo library;
    library.BundleName = sidecar->BundleName;
    library.LibraryPath = "pictures/" + std::string(LibraryKey) + ".json";
    nlohmann::ordered_json document;
    document["images"] = nlohmann::ordered_json::array();
    // The map gives name order whatever order the folder was listed in, so the document and the
    // returned list agree.
    for (const auto& [name, file] : images) {
        auto bytes = ReadBytes(file);
        if (!bytes) return R::Failure(bytes.Error());
        if (auto image = CheckImage(file, bytes.Value()); !image) return R::Failure(image.Error());
        // The identity has to be computed before AddFile takes the bytes away by move. In the same
        // way the document entry is built before the picture is moved into the list.
        PictureEntry picture{name, PictureGuid(name, bytes.Value()), "pictures/" + file.filename().string(),
                             sidecar->Widths.at(name)};
        if (auto added = _package.AddFile(picture.Texture, std::move(bytes.Value()), file); !added)
            return R::Failure(added.Error());
        document["images"].push_back(
            {{"name", picture.Name}, {"guid", picture.Guid}, {"texture", picture.Texture}, {"width", picture.Width}});
        library.Pictures.push_back(std::move(picture));
    }
    const std::string text = document.dump(2) + "\n";
    // The document is generated, so the sidecar is given as its source for failure messages. It
    // must be added before AddAsset, which refuses a path the package does not hold.
    if (auto added = _package.AddFile(library.LibraryPath, std::vector<std::uint8_t>(text.begin(), text.end()), sidecarFile); !added)
        return R::Failure(added.Error());
    if (auto asset = _package.AddAsset(std::string(LibraryKey), "referenceImageLibrary", library.LibraryPath); !asset)
        return R::Failure(asset.Error());
    return R::Success(std::move(library));
}

} // namespace pack
