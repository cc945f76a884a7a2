/*
 * Holds a flat set of device facts as plain members and names them once more in a macro call for
 * the JSON side. The struct has no logic of its own: GetDeviceInfo assigns the members one by one.
 * A new fact therefore needs three matching edits, namely the member, its name in the macro list
 * and its assignment in GetDeviceInfo.
 */
#pragma once
// DeviceInfo: the device description scripts receive as JSON (keys are the field names, in
// this order). Filled by DeviceApi::GetDeviceInfo from the device profile.
#include <string>

#include "platform/json/Record.h"

namespace TesselModule::Runtime::Cores::Common {

// Numbers and flags have initializers because a plain int or bool member would otherwise be
// indeterminate in a local such as the one GetDeviceInfo declares. A fact that nobody assigns is
// thus reported as its default.
struct DeviceInfo {
    std::string deviceModel;
    std::string deviceName;
    std::string deviceUniqueIdentifier;
    int graphicsDeviceID = 0;
    std::string graphicsDeviceName;
    std::string graphicsDeviceType;  // the device's kind: "Unknown", "Handheld", "Console", "Desktop"
    std::string graphicsDeviceVendor;
    int graphicsDeviceVendorID = 0;
    std::string graphicsDeviceVersion;
    int graphicsMemorySize = 0;  // MB
    bool graphicsMultiThreaded = false;
    int graphicsShaderLevel = 0;
    int maxTextureSize = 0;
    std::string npotSupport;  // "None", "Restricted", "Full"
    std::string operatingSystem;
    int processorCount = 0;
    int processorFrequency = 0;  // MHz
    std::string processorType;
    int supportedRenderTargetCount = 0;
    bool supports2DArrayTextures = false;
    bool supports3DTextures = false;
    bool supportsAccelerometer = false;
    bool supportsAudio = false;
    bool supportsComputeShaders = false;
    bool supportsGyroscope = false;
    bool supportsImageEffects = true;  // always
    bool supportsLocationService = false;
    bool supportsMotionVectors = false;
    bool supportsVibration = false;
    int systemMemorySize = 0;  // MB
    std::string unsupportedIdentifier = "n/a";  // always
};
// The names repeat the members in declaration order. Keep both lists in step when adding, renaming
// or moving a member, since the key order scripts see is meant to be the order of the fields.
TESSEL_JSON_RECORD(DeviceInfo, deviceModel, deviceName, deviceUniqueIdentifier, graphicsDeviceID, graphicsDeviceName,
                   graphicsDeviceType, graphicsDeviceVendor, graphicsDeviceVendorID, graphicsDeviceVersion,
                   graphicsMemorySize, graphicsMultiThreaded, graphicsShaderLevel, maxTextureSize, npotSupport,
                   operatingSystem, processorCount, processorFrequency, processorType, supportedRenderTargetCount,
                   supports2DArrayTextures, supports3DTextures, supportsAccelerometer, supportsAudio,
                   supportsComputeShaders, supportsGyroscope, supportsImageEffects, supportsLocationService,
                   supportsMotionVectors, supportsVibration, systemMemorySize, unsupportedIdentifier)

} // namespace TesselModule::Runtime::Cores::Common
