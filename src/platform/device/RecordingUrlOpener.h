#pragma once
// device::RecordingUrlOpener: the opener of tests and headless runs. It launches nothing;
// every URL stays in Requests(), and acceptable ones count as opened.
#include "platform/device/UrlOpener.h"

namespace device {

class RecordingUrlOpener final : public UrlOpener {
protected:
    bool Launch(const std::string& _url) override;
};

} // namespace device
