#pragma once
// The argument records of AssetsDownloader's four events, derived from an empty,
// polymorphic base so that one handler shape fits every event and a handler can tell the
// records apart (dynamic_cast<const DownloadFinishedEventArgs*>(&_args)).
//
// Ownership: each downloader owns one record of each kind for its whole life and passes the
// same object to every event of that kind, filled in anew. A handler that wants to keep a
// value copies it out; a record kept by address shows the values of the latest event.
#include <string>

namespace TesselModule::Runtime::Cores::Commom {

class EventArgs {
public:
    virtual ~EventArgs() = default;
};

class DownloadStartEventArgs : public EventArgs {
public:
    // True when less than one whole kilobyte (1000 bytes) remains to be fetched.
    bool IsLoadFromCache = false;
    // Bytes still missing on the device, in whole kilobytes of 1000 bytes (remainder
    // dropped); always an integral value.
    float DownloadFileSize = 0.0f;
};

class DownloadingEventArgs : public EventArgs {
public:
    // The dependency download's completed fraction, 0 to 1, as the catalog system reports it.
    float DownloadPercent = 0.0f;
};

class DownloadFinishedEventArgs : public EventArgs {
public:
    // The bundle name given to GetBundleSizeAndDownload.
    std::string DownloadFileName;
};

class DownloadErrorEventArgs : public EventArgs {
public:
    // The catalog system's message for the failed catalog load.
    std::string ErrorMessage;
};

} // namespace TesselModule::Runtime::Cores::Commom
