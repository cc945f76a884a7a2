/*
 * Passes a file's path to the platform bridge of the device that is current at the time of the
 * call, and throws when there is none.
 */
#include "capture/NativeAlbumManager.h"

#include "platform/device/Device.h"
#include "platform/engine/Errors.h"

NativeAlbumManager& NativeAlbumManager::getInstance() {
    static NativeAlbumManager instance;
    return instance;
}

void NativeAlbumManager::RefreshAlbum(const std::string& _refreshPath) {
    device::Device* phone = device::Device::Current();
    if (!phone) throw engine::PreconditionError("NativeAlbumManager::RefreshAlbum needs a current device (device::Device::SetCurrent)");
    phone->GetBridge().RefreshAlbum(_refreshPath);
}
