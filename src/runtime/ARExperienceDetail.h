#pragma once
// The description of one package file on the content server (the format of
// "referenceimagelibrary.json"). The package's URL is the folder URL + BundleName + ".bundle";
// BundleDetails.m_Hash is its version in the device cache.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/json/Record.h"

namespace TesselModule::Runtime::Cores::Commom {

// Build details of a package, keyed as the package build pipeline writes them.
struct BundleDetails {
    std::string m_FileName;  // carried, not read
    uint32_t m_Crc = 0;      // carried, not read
    std::string m_Hash;      // 32 hex digits
    std::vector<std::string> m_Dependencies;  // carried, not read
};
TESSEL_JSON_RECORD(BundleDetails, m_FileName, m_Crc, m_Hash, m_Dependencies)

struct ARExperienceDetail {
    std::string BundleName;
    std::vector<std::string> AddressableName;  // the first entry is the asset that is loaded
    std::vector<std::string> AssetsName;       // carried, not read
    Commom::BundleDetails BundleDetails;
};
TESSEL_JSON_RECORD(ARExperienceDetail, BundleName, AddressableName, AssetsName, BundleDetails)

} // namespace TesselModule::Runtime::Cores::Commom
