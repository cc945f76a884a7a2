#pragma once
// `tessel-pack pictures DIR --out OUT`: the app's picture library for local recognition,
// published where the viewer fetches it:
//   OUT/nimbo/project/mono/resource/android/<bundle>.bundle   a package holding the
//       referenceImageLibrary asset "ReferenceImageLibrary" and its pictures
//   OUT/nimbo/project/mono/resource/android/referenceimagelibrary.json   its
//       ARExperienceDetail: BundleDetails.m_Hash is the package's version hash, m_Crc its
//       CRC-32
// The .bundle is written before the description, each by rename, so a reader never sees
// a description of a package that is not there.
#include <filesystem>

#include "PackReport.h"
#include "platform/engine/Result.h"

namespace pack {

inline constexpr const char* PictureLibraryFolder = "nimbo/project/mono/resource/android";
inline constexpr const char* PictureLibraryDescription = "referenceimagelibrary.json";

engine::Result<PackReport> PackPictures(const std::filesystem::path& _folder, const std::filesystem::path& _out);

} // namespace pack
