#pragma once
// xr::ARTrackedImage: a picture the tracked-image manager has found. referenceImage is the
// library picture it was recognised as. While the component is enabled and tracking is full,
// the manager moves the object onto the picture each AR frame step; limited or no tracking
// leaves it at its last pose.
#include "platform/engine/ComponentRegistry.h"
#include "platform/xr/ARTrackable.h"
#include "platform/xr/RuntimeReferenceImageLibrary.h"

namespace xr {

class ARTrackedImage : public ARTrackable {
    TESSEL_COMPONENT(ARTrackedImage)
public:
    const XRReferenceImage& GetReferenceImage() const { return referenceImage; }
    void SetReferenceImage(XRReferenceImage _image) { referenceImage = std::move(_image); }
    glm::vec2 GetSize() const { return size; }  // metres
    void SetSize(glm::vec2 _size) { size = _size; }

private:
    XRReferenceImage referenceImage;
    glm::vec2 size{0.f};
};

} // namespace xr
