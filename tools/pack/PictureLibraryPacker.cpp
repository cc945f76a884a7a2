/*
 * Packs a picture folder into a stand-alone bundle and writes a JSON description beside it. The
 * sidecar comes first because its bundle name names both the builder and the output file. The
 * entry returned for the written bundle then supplies the checksum and hash that the description
 * carries.
 */
#include "PictureLibraryPacker.h"

#include "Files.h"
#include "PackageBuilder.h"
#include "PictureLibrary.h"
#include "platform/json/Codec.h"
#include "runtime/ARExperienceDetail.h"

namespace pack {

engine::Result<PackReport> PackPictures(const std::filesystem::path& _folder, const std::filesystem::path& _out) {
    using R = engine::Result<PackReport>;
    using TesselModule::Runtime::Cores::Commom::ARExperienceDetail;

    auto sidecar = ReadPictureSidecar(_folder);
    if (!sidecar) return R::Failure(sidecar.Error());
    PackageBuilder package{sidecar->BundleName};
    auto library = AddPictureLibrary(_folder, sidecar.Value(), package);
    if (!library) return R::Failure(library.Error());

    const std::filesystem::path folder = _out / PictureLibraryFolder;
    const std::filesystem::path bundle = folder / (library->BundleName + ".bundle");
    // WriteAs keeps the name free of hash digits, so the default name gives
    // "referenceimagelibrary.bundle".
    auto entry = package.WriteAs(bundle);
    if (!entry) return R::Failure(entry.Error());

    ARExperienceDetail detail;
    detail.BundleName = library->BundleName;
    detail.AddressableName = {std::string(LibraryKey)};
    detail.AssetsName = {library->LibraryPath};
    detail.BundleDetails.m_FileName = bundle.filename().string();
    detail.BundleDetails.m_Crc = entry->Crc32;
    detail.BundleDetails.m_Hash = entry->Hash;
    // The description's file name is fixed whatever the bundle is called; m_FileName inside it
    // leads to the bundle.
    const std::filesystem::path description = folder / PictureLibraryDescription;
    if (auto written = WriteAtomically(description, json::Encode(detail, true) + "\n"); !written)
        return R::Failure(written.Error());

    PackReport report;
    report.Written = {bundle, description};
    return R::Success(std::move(report));
}

} // namespace pack
