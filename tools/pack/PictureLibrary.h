#pragma once
// A folder of reference pictures made into a reference-image library inside a package.
//
// The folder holds "pictures.json" and one image per picture, named after it
// (poster.png, flyer.jpg):
//   {"format": "tessel-pictures", "version": 1, "bundle": "referenceimagelibrary",
//    "pictures": {"poster": 0.4, "flyer": 0.2}}
// "pictures" maps each picture name to its physical width in metres (positive); "bundle"
// (optional, default "referenceimagelibrary") names the stand-alone library's package.
// Every image must be listed and every listed name must have exactly one image; other
// files are refused. Pictures are ordered by name.
//
// Each picture's identity is the first 16 bytes of SHA-256("tessel-picture\n" + name +
// "\n" + image bytes) as 32 hex digits: stable while neither name nor picture changes.
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "PackageBuilder.h"
#include "platform/engine/Result.h"

namespace pack {

struct PictureEntry {
    std::string Name;
    std::string Guid;     // 32 hex digits
    std::string Texture;  // package path of the image
    double Width = 0;     // metres
};

struct PictureLibraryInfo {
    std::string BundleName;
    std::string LibraryPath;  // package path of the library document
    std::vector<PictureEntry> Pictures;
};

constexpr std::string_view PictureSidecarFile = "pictures.json";
constexpr std::string_view LibraryKey = "ReferenceImageLibrary";
constexpr std::string_view DefaultBundleName = "referenceimagelibrary";

// The folder's pictures.json.
struct PictureSidecar {
    std::string BundleName{DefaultBundleName};
    std::map<std::string, double> Widths;  // picture name -> metres
};

std::string PictureGuid(std::string_view _name, std::span<const std::uint8_t> _image);

engine::Result<PictureSidecar> ReadPictureSidecar(const std::filesystem::path& _folder);

// Checks _folder (its sidecar read before) and adds its images under "pictures/" and the library document
// "pictures/ReferenceImageLibrary.json" as the referenceImageLibrary asset
// "ReferenceImageLibrary" of _package. Failures name the file.
engine::Result<PictureLibraryInfo> AddPictureLibrary(const std::filesystem::path& _folder, const PictureSidecar& _sidecar,
                                                     PackageBuilder& _package);

} // namespace pack
