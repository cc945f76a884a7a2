/*
 * Keeps a private certificate authority and a server certificate for the local machine in one
 * folder, reusing what is there and making what is absent or worn out. Ensure settles the
 * authority first, because the server certificate is checked against it and signed with its key; a
 * new authority therefore always brings a new server certificate. Failures travel up as results
 * with a message. OpenSSL's error queue belongs to the thread and outlives a call, so the helpers
 * empty it to keep old errors out of later messages.
 */
#include "platform/net/CertificateAuthority.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "platform/engine/Log.h"

namespace net {
namespace {

namespace fs = std::filesystem;

// These deleters let the many early returns below free what was made so far.
struct X509Free { void operator()(X509* _p) const { X509_free(_p); } };
struct KeyFree { void operator()(EVP_PKEY* _p) const { EVP_PKEY_free(_p); } };
struct BnFree { void operator()(BIGNUM* _p) const { BN_free(_p); } };
using X509Ptr = std::unique_ptr<X509, X509Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;

// Far longer than the server's: clients must be given a new authority before they trust it, while
// a new server certificate verifies under the one they already have.
constexpr long CaDays = 3650;
constexpr long ServerDays = 825;
// A server certificate this close to its end is replaced rather than kept.
constexpr long RenewBeforeSeconds = 7L * 24 * 3600;

// Takes the oldest queued error, usually the cause, and drops the rest. With an empty queue, as
// when a file could not be opened, the text is just _what.
std::string OpenSslError(std::string_view _what) {
    std::string text(_what);
    unsigned long code = ERR_get_error();
    if (code != 0) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof(buffer));
        text += ": ";
        text += buffer;
    }
    ERR_clear_error();
    return text;
}

// ReadPair and NewPair hand one out only with both members set, so the code using a pair does not
// check them.
struct KeyPair {
    X509Ptr Certificate;
    KeyPtr Key;
};

KeyPtr NewKey() {
    return KeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
}

// _value is in the syntax of OpenSSL's configuration files. The certificate takes a copy of the
// extension, so this one is freed whether or not adding it worked.
bool AddExtension(X509* _cert, X509V3_CTX* _ctx, int _nid, const char* _value) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, _ctx, _nid, _value);
    if (ext == nullptr) return false;
    bool ok = X509_add_ext(_cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// Random, so certificates issued later by the same authority do not repeat a serial. 127 bits
// leave the top bit of 16 bytes clear, which keeps the encoded number positive without an extra
// byte.
bool SetSerial(X509* _cert) {
    std::unique_ptr<BIGNUM, BnFree> bn(BN_new());
    if (!bn || BN_rand(bn.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1) return false;
    return BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(_cert)) != nullptr;
}

bool SetName(X509_NAME* _name, const char* _commonName) {
    auto add = [&](const char* _field, const char* _value) {
        // The first -1 lets OpenSSL measure the string, the second appends the entry at the end,
        // and 0 starts a new name component.
        return X509_NAME_add_entry_by_txt(_name, _field, MBSTRING_ASC,
                                          reinterpret_cast<const unsigned char*>(_value), -1, -1, 0) == 1;
    };
    return add("O", "Tessel") && add("CN", _commonName);
}

// A certificate for _key: self-signed when _issuer is null, else signed by it.
engine::Result<X509Ptr> MakeCertificate(EVP_PKEY* _key, const KeyPair* _issuer, long _days) {
    X509Ptr cert(X509_new());
    if (!cert) return engine::Result<X509Ptr>::Failure(OpenSslError("X509_new"));
    bool isCa = _issuer == nullptr;
    // Version 2 in the field means X.509 v3, which extensions require. The start lies an hour in
    // the past, so a clock slightly behind still accepts the certificate; the end counts from now.
    bool ok = X509_set_version(cert.get(), 2) == 1 && SetSerial(cert.get())
              && X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr
              && X509_time_adj_ex(X509_getm_notAfter(cert.get()), static_cast<int>(_days), 0, nullptr) != nullptr
              && X509_set_pubkey(cert.get(), _key) == 1
              && SetName(X509_get_subject_name(cert.get()), isCa ? "Tessel Local CA" : "127.0.0.1");
    if (!ok) return engine::Result<X509Ptr>::Failure(OpenSslError("certificate fields"));
    // An authority is its own issuer, so its subject has to be set before it is copied into the
    // issuer name.
    X509* issuerCert = isCa ? cert.get() : _issuer->Certificate.get();
    if (X509_set_issuer_name(cert.get(), X509_get_subject_name(issuerCert)) != 1)
        return engine::Result<X509Ptr>::Failure(OpenSslError("issuer name"));

    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The "hash" and "keyid" values below are computed from the two certificates given here, which
    // is why the public key was set earlier.
    X509V3_set_ctx(&ctx, issuerCert, cert.get(), nullptr, nullptr, 0);
    if (isCa) {
        ok = AddExtension(cert.get(), &ctx, NID_basic_constraints, "critical,CA:TRUE")
             && AddExtension(cert.get(), &ctx, NID_key_usage, "critical,keyCertSign,cRLSign")
             && AddExtension(cert.get(), &ctx, NID_subject_key_identifier, "hash");
    } else {
        // Clients match the address against the alternative names, so both the IP address and
        // "localhost" stand there. ServerUsable checks for the same two; a change here needs one
        // there, or stored certificates are kept or replaced wrongly.
        ok = AddExtension(cert.get(), &ctx, NID_basic_constraints, "critical,CA:FALSE")
             && AddExtension(cert.get(), &ctx, NID_key_usage, "critical,digitalSignature,keyEncipherment")
             && AddExtension(cert.get(), &ctx, NID_ext_key_usage, "serverAuth")
             && AddExtension(cert.get(), &ctx, NID_subject_key_identifier, "hash")
             && AddExtension(cert.get(), &ctx, NID_authority_key_identifier, "keyid:always")
             && AddExtension(cert.get(), &ctx, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    }
    if (!ok) return engine::Result<X509Ptr>::Failure(OpenSslError("certificate extensions"));
    EVP_PKEY* signer = isCa ? _key : _issuer->Key.get();
    // Comes last because the signature covers all the fields and extensions; a change after it
    // would invalidate the certificate. Success returns the signature's size, hence the test
    // against 0.
    if (X509_sign(cert.get(), signer, EVP_sha256()) <= 0)
        return engine::Result<X509Ptr>::Failure(OpenSslError("signing the certificate"));
    return engine::Result<X509Ptr>::Success(std::move(cert));
}

// Written next to the target and renamed over it, so a crash never leaves half a file.
engine::Result<void> WritePem(const fs::path& _file, mode_t _mode, const std::function<int(FILE*)>& _write) {
    fs::path temp = _file;
    temp += ".tmp";
    // The mode is given at creation, so a new key file is closed to other users before its content
    // arrives.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, _mode);
    if (fd < 0) return engine::Result<void>::Failure("cannot write " + temp.string() + ": " + std::strerror(errno));
    ::fchmod(fd, _mode);  // an older temp file may have had other permissions
    // From here the stream owns the descriptor and fclose closes it; only when fdopen fails is it
    // closed by hand.
    FILE* file = ::fdopen(fd, "w");
    if (file == nullptr) {
        ::close(fd);
        return engine::Result<void>::Failure("cannot write " + temp.string());
    }
    bool ok = _write(file) == 1;
    // fclose stands first so that it runs even after a failed write. It also flushes, so a full
    // disk may show up only here.
    ok = (std::fclose(file) == 0) && ok;
    if (!ok) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return engine::Result<void>::Failure(OpenSslError("cannot write " + _file.string()));
    }
    std::error_code ec;
    fs::rename(temp, _file, ec);
    if (ec) return engine::Result<void>::Failure("cannot write " + _file.string() + ": " + ec.message());
    return engine::Result<void>::Success();
}

// The key goes first, and if that fails the certificate stays untouched. Should the program die
// between the two when replacing a pair, the files no longer match, which ReadPair detects.
engine::Result<void> WritePair(const KeyPair& _pair, const fs::path& _certFile, const fs::path& _keyFile) {
    auto key = WritePem(_keyFile, 0600, [&](FILE* _f) {
        return PEM_write_PrivateKey(_f, _pair.Key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    if (!key) return key;
    return WritePem(_certFile, 0644, [&](FILE* _f) { return PEM_write_X509(_f, _pair.Certificate.get()); });
}

engine::Result<KeyPair> ReadPair(const fs::path& _certFile, const fs::path& _keyFile) {
    using R = engine::Result<KeyPair>;
    KeyPair pair;
    // A file that cannot be opened leaves the pointer null, so it fails in the same check as one
    // that cannot be parsed.
    if (FILE* f = std::fopen(_certFile.c_str(), "r")) {
        pair.Certificate.reset(PEM_read_X509(f, nullptr, nullptr, nullptr));
        std::fclose(f);
    }
    if (!pair.Certificate) return R::Failure(OpenSslError("cannot read the certificate " + _certFile.string()));
    if (FILE* f = std::fopen(_keyFile.c_str(), "r")) {
        pair.Key.reset(PEM_read_PrivateKey(f, nullptr, nullptr, nullptr));
        std::fclose(f);
    }
    if (!pair.Key) return R::Failure(OpenSslError("cannot read the key " + _keyFile.string()));
    // Each file may be readable and still belong to another pair.
    if (X509_check_private_key(pair.Certificate.get(), pair.Key.get()) != 1)
        return R::Failure(OpenSslError(_keyFile.string() + " does not match " + _certFile.string()));
    return R::Success(std::move(pair));
}

// Still valid in _marginSeconds from now.
bool ValidFor(X509* _cert, long _marginSeconds) {
    time_t when = std::time(nullptr) + _marginSeconds;
    // OpenSSL returns 0 for a time it cannot read, which neither comparison accepts. With the
    // seven-day margin, a certificate that ends in six days is refused.
    return X509_cmp_time(X509_get0_notAfter(_cert), &when) > 0
           && X509_cmp_current_time(X509_get0_notBefore(_cert)) < 0;
}

// The signature check alone ignores names and dates, so those are tested separately. A refusal is
// an ordinary answer here, so the errors it queued are cleared.
bool ServerUsable(const KeyPair& _server, const KeyPair& _ca) {
    X509* cert = _server.Certificate.get();
    bool ok = X509_verify(cert, X509_get0_pubkey(_ca.Certificate.get())) == 1
              && X509_check_issued(_ca.Certificate.get(), cert) == X509_V_OK
              && ValidFor(cert, RenewBeforeSeconds)
              && X509_check_ip_asc(cert, "127.0.0.1", 0) == 1
              && X509_check_host(cert, "localhost", 0, 0, nullptr) == 1;
    ERR_clear_error();
    return ok;
}

// A null _issuer makes an authority. The key comes first, because the certificate contains its
// public half.
engine::Result<KeyPair> NewPair(const KeyPair* _issuer, long _days) {
    using R = engine::Result<KeyPair>;
    KeyPair pair;
    pair.Key = NewKey();
    if (!pair.Key) return R::Failure(OpenSslError("key generation"));
    auto cert = MakeCertificate(pair.Key.get(), _issuer, _days);
    if (!cert) return R::Failure(cert.Error());
    pair.Certificate = std::move(cert).Value();
    return R::Success(std::move(pair));
}

} // namespace

engine::Result<TlsFiles> CertificateAuthority::Ensure(const fs::path& _folder) {
    using R = engine::Result<TlsFiles>;
    TlsFiles files{_folder / "ca.pem", _folder / "ca-key.pem", _folder / "server.pem", _folder / "server-key.pem"};
    std::error_code ec;
    // A folder that already exists is not an error.
    fs::create_directories(_folder, ec);
    if (ec) return R::Failure("cannot create " + _folder.string() + ": " + ec.message());

    bool hasCaCert = fs::exists(files.CaCertificate, ec);
    bool hasCaKey = fs::exists(files.CaKey, ec);
    KeyPair ca;
    bool newCa = false;
    // One file alone is enough to try reading. Half a pair then ends in an error instead of a new
    // authority that existing clients would not trust.
    if (hasCaCert || hasCaKey) {
        auto read = ReadPair(files.CaCertificate, files.CaKey);
        if (!read) return R::Failure("certificate authority in " + _folder.string() + ": " + read.Error());
        ca = std::move(read).Value();
        // With no margin, the authority serves until its very end, as replacing it means that
        // clients must trust a new one.
        if (!ValidFor(ca.Certificate.get(), 0)) {
            engine::Log::Warning("Certificate authority " + files.CaCertificate.string() + " expired, creating a new one");
            newCa = true;
        }
    } else {
        newCa = true;
    }
    if (newCa) {
        auto made = NewPair(nullptr, CaDays);
        if (!made) return R::Failure("creating the certificate authority: " + made.Error());
        ca = std::move(made).Value();
        // Stored before the server certificate is made, so no server certificate is written whose
        // authority did not reach the disk.
        if (auto written = WritePair(ca, files.CaCertificate, files.CaKey); !written) return R::Failure(written.Error());
    }

    bool keepServer = false;
    // Under a new authority the stored server pair is not even read, as its signature comes from
    // the old key.
    if (!newCa && fs::exists(files.ServerCertificate, ec) && fs::exists(files.ServerKey, ec)) {
        auto server = ReadPair(files.ServerCertificate, files.ServerKey);
        // Unlike the authority, a server pair that is damaged or does not match is no error: it is
        // replaced, and clients that trust the authority accept the new one.
        keepServer = server && ServerUsable(server.Value(), ca);
    }
    ERR_clear_error();
    if (!keepServer) {
        auto made = NewPair(&ca, ServerDays);
        if (!made) return R::Failure("creating the server certificate: " + made.Error());
        if (auto written = WritePair(made.Value(), files.ServerCertificate, files.ServerKey); !written)
            return R::Failure(written.Error());
    }
    return R::Success(std::move(files));
}

} // namespace net
