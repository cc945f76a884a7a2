#pragma once
// AssetBundleCreateRequestManager: the table of package-file loads that
// AssetsLoader::LoadAsyncFromFile started, keyed by the load handle's hash code. Entries are
// never removed; a stored handle may read as released (the loader unloads the package once its
// asset is loaded when asked to) or belong to an engine that has ended — its LoadedPackage*
// result must then not be read. Main thread only.
#include <cstdint>
#include <unordered_map>

#include "platform/catalog/LoadedPackage.h"
#include "platform/catalog/OperationHandle.h"

namespace TesselModule::Runtime::Cores::Commom {

class AssetBundleCreateRequestManager {
public:
    using Request = catalog::OperationHandle<catalog::LoadedPackage*>;

    AssetBundleCreateRequestManager() = delete;

    // Stores _request under _key unless the key is present (hash codes are distinct per load).
    static void AddRequest(std::int32_t _key, const Request& _request);
    // The request under _key, or an empty handle.
    static Request GetRequest(std::int32_t _key);
    static const std::unordered_map<std::int32_t, Request>& GetRequests();

private:
    static std::unordered_map<std::int32_t, Request>& Requests();
};

} // namespace TesselModule::Runtime::Cores::Commom
