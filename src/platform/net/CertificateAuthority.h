#pragma once
// net::CertificateAuthority: a local certificate authority for loopback TLS — a
// self-signed CA and a server certificate for 127.0.0.1 and localhost (subjectAltName IP
// and DNS) signed by it, as PEM files in one folder. Ensure() keeps what the folder
// already holds (so a server keeps its CA across starts, and clients that trust ca.pem
// keep trusting it) and creates only what is missing or no longer valid: a server
// certificate that is expired, not signed by the folder's CA or not matching its key is
// replaced; an unreadable CA is an error (it is never silently replaced). Private keys are
// written with 0600 permissions. Not thread-safe against a second Ensure on the same folder.
#include <filesystem>

#include "platform/engine/Result.h"

namespace net {

struct TlsFiles {
    std::filesystem::path CaCertificate;      // <folder>/ca.pem: what clients trust
    std::filesystem::path CaKey;              // <folder>/ca-key.pem
    std::filesystem::path ServerCertificate;  // <folder>/server.pem
    std::filesystem::path ServerKey;          // <folder>/server-key.pem
};

class CertificateAuthority {
public:
    // Creates the folder when missing. Failure texts name the file and the cause.
    static engine::Result<TlsFiles> Ensure(const std::filesystem::path& _folder);
};

} // namespace net
