/*
 * Keeps one map of package-load handles for the whole process, built on first use and reached
 * through a single private accessor.
 */
#include "content/AssetBundleCreateRequestManager.h"

#include "platform/engine/MainThread.h"

namespace TesselModule::Runtime::Cores::Commom {

std::unordered_map<std::int32_t, AssetBundleCreateRequestManager::Request>& AssetBundleCreateRequestManager::Requests() {
    static auto* requests = new std::unordered_map<std::int32_t, Request>();  // never torn down
    return *requests;
}

void AssetBundleCreateRequestManager::AddRequest(std::int32_t _key, const Request& _request) {
    engine::RequireMainThread("AssetBundleCreateRequestManager::AddRequest");
    // try_emplace does not overwrite: a second add under key 7 leaves the first handle there.
    Requests().try_emplace(_key, _request);
}

AssetBundleCreateRequestManager::Request AssetBundleCreateRequestManager::GetRequest(std::int32_t _key) {
    auto found = Requests().find(_key);
    // Uses find, not operator[], so asking for an unknown key inserts nothing.
    return found == Requests().end() ? Request() : found->second;
}

const std::unordered_map<std::int32_t, AssetBundleCreateRequestManager::Request>& AssetBundleCreateRequestManager::GetRequests() {
    return Requests();
}

} // namespace TesselModule::Runtime::Cores::Commom
