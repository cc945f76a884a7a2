#pragma once
// xr::RuntimeReferenceImageLibrary: the pictures a tracked-image manager looks for, as the
// platform holds them. Pictures are matched to the world by their pixels: each picture keeps
// a small luminance fingerprint of its texture, and a world picture is recognised as the
// library picture whose fingerprint is nearest within a threshold (docs/xr-camera.md). The mutable
// kind (devices with "mutableReferenceLibrary") takes pictures at run time through add-image
// jobs; each job computes the fingerprint on a worker and joins the library on completion.
// Owned by whoever created it (shared with the manager it is given to); main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Task.h"
#include "platform/render/Texture.h"
#include "platform/xr/XRTypes.h"

namespace vision {
class ReferencePicture;
}

namespace xr {

struct XRReferenceImage {
    Guid guid;
    std::string name;
    std::optional<float> width;  // physical width, metres
    std::shared_ptr<const std::vector<float>> fingerprint;
    // What detection looks for in camera images (keypoints at the physical width; a picture
    // added without a width is taken as DefaultPhysicalWidth wide, so its distance is a guess).
    std::shared_ptr<const vision::ReferencePicture> features;
    static constexpr float DefaultPhysicalWidth = 0.25f;
};

enum class AddReferenceImageJobStatus : int32_t { None = 0, Pending = 1, Success = 2, ErrorInvalidImage = 3, ErrorUnknown = 4 };

class RuntimeReferenceImageLibrary {
public:
    virtual ~RuntimeReferenceImageLibrary() = default;
    int count() const { return static_cast<int>(images.size()); }
    const XRReferenceImage& operator[](int _index) const { return images.at(static_cast<size_t>(_index)); }
    const std::vector<XRReferenceImage>& GetImages() const { return images; }
    // How many texture formats add-image jobs accept.
    virtual int supportedTextureFormatCount() const { return 3; }
    // The picture whose fingerprint matches, or null.
    const XRReferenceImage* Match(const std::vector<float>& _fingerprint) const;

protected:
    std::vector<XRReferenceImage> images;
};

class AddReferenceImageJob {
public:
    AddReferenceImageJob() = default;
    AddReferenceImageJob(engine::Task<> _task, std::shared_ptr<AddReferenceImageJobStatus> _status)
        : task(std::move(_task)), status(std::move(_status)) {}
    bool IsCompleted() const { return task.IsDone(); }
    AddReferenceImageJobStatus GetStatus() const { return status ? *status : AddReferenceImageJobStatus::None; }
    // Awaitable: resumes on the main thread once the picture is in the library (or refused).
    engine::Task<>& GetTask() { return task; }

private:
    engine::Task<> task;
    std::shared_ptr<AddReferenceImageJobStatus> status;
};

class MutableRuntimeReferenceImageLibrary final : public RuntimeReferenceImageLibrary {
public:
    MutableRuntimeReferenceImageLibrary() = default;
    // A copy has the pictures, not the jobs still running for the original.
    MutableRuntimeReferenceImageLibrary(const MutableRuntimeReferenceImageLibrary& _other);
    MutableRuntimeReferenceImageLibrary& operator=(const MutableRuntimeReferenceImageLibrary& _other);
    ~MutableRuntimeReferenceImageLibrary() override;

    // Copies the pixels now; _width in metres (nullopt: unknown size). The guid is derived
    // from the name and the pixels, so the same picture has the same identity each run.
    // An empty texture gives a completed job with ErrorInvalidImage. A job that completes
    // after the library is gone adds nothing (ErrorUnknown). The picture's keypoints are
    // computed on the worker too; a picture with few of them is still added, with the warning
    // "xr: reference image '<name>' has few features (score <0..100>)".
    AddReferenceImageJob ScheduleAddImageJob(const render::Texture& _texture, std::string _name,
                                             std::optional<float> _width);

private:
    struct Lifetime;
    std::shared_ptr<Lifetime> lifetime;
};

// The fingerprint of an image (RGBA32 or RGB24 pixels, rows bottom-up), as the library and
// the simulation compute it.
std::vector<float> ComputeImageFingerprint(const render::Texture& _texture);

} // namespace xr
