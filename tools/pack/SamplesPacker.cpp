/*
 * Packs the experiences and the picture library of one samples folder into a single output folder
 * and merges their reports. Either subfolder may be absent, but not both. Experiences go first,
 * one after another, and the first failure ends the run.
 */
#include "SamplesPacker.h"

#include "ExperiencePacker.h"
#include "Files.h"
#include "PictureLibraryPacker.h"

namespace pack {

engine::Result<PackReport> PackSamples(const std::filesystem::path& _folder, const std::filesystem::path& _out) {
    using R = engine::Result<PackReport>;
    std::error_code error;
    const auto experiences = _folder / "experiences";
    const auto pictures = _folder / "pictures";
    // With an error code passed, a missing folder gives false instead of an exception.
    const bool hasExperiences = std::filesystem::is_directory(experiences, error);
    const bool hasPictures = std::filesystem::is_directory(pictures, error);
    if (!hasExperiences && !hasPictures) return R::Failure(At(_folder, "holds neither experiences/ nor pictures/"));
    PackReport report;
    if (hasExperiences) {
        auto entries = ListFolder(experiences);
        if (!entries) return R::Failure(entries.Error());
        for (const auto& entry : entries.Value()) {
            // A stray file stops the run here; output of experiences packed before it is not
            // removed.
            if (!std::filesystem::is_directory(entry, error))
                return R::Failure(At(entry, "unexpected: experiences/ holds one folder per experience"));
            auto packed = PackExperience(entry, _out);
            if (!packed) return R::Failure(packed.Error());
            report.Append(std::move(packed.Value()));
        }
    }
    if (hasPictures) {
        auto packed = PackPictures(pictures, _out);
        if (!packed) return R::Failure(packed.Error());
        report.Append(std::move(packed.Value()));
    }
    return R::Success(std::move(report));
}

} // namespace pack
