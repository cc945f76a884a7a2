/*
 * Launch reports success unconditionally, so Open's checks alone decide acceptance.
 */
#include "platform/device/RecordingUrlOpener.h"

namespace device {

bool RecordingUrlOpener::Launch(const std::string&) { return true; }

} // namespace device
