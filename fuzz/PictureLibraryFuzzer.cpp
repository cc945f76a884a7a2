// The picture library: its package description record (referenceimagelibrary.json) and the
// library document inside the package. Textures come from a small package holding one real
// picture, so both the found and the missing texture paths run.
#include <filesystem>
#include <optional>

#include "FuzzInput.h"
#include "platform/catalog/PackageArchive.h"
#include "platform/catalog/ReferenceImageLibrary.h"
#include "platform/json/Codec.h"
#include "runtime/ARExperienceDetail.h"

namespace {

const catalog::PackageArchive& Archive() {
    static const catalog::PackageArchive archive = [] {
        auto file = std::filesystem::temp_directory_path() / "tessel-fuzz-pictures.zip";
        auto picture = catalog::PackageFile::FromDisk("pictures/poster.png", TESSEL_FUZZ_PICTURE);
        if (!picture) std::abort();
        if (!catalog::PackageArchive::Write(file, {picture.Value()})) std::abort();
        auto opened = catalog::PackageArchive::Open(file);
        if (!opened) std::abort();
        return std::move(opened.Value());
    }();
    return archive;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size) {
    auto text = fuzz::AsText(_data, _size);
    (void)json::Decode<TesselModule::Runtime::Cores::Commom::ARExperienceDetail>(text);
    catalog::AssetOrigin origin{"pictures", std::string(catalog::ReferenceImageLibrary::TypeName), "fuzz",
                                "referenceimagelibrary.json"};
    (void)catalog::ReferenceImageLibrary::Load(origin, text, Archive(), 64);
    return 0;
}
