/*
 * Checks how a private certificate authority is created, reused and repaired on disk, using real
 * files in a temporary folder per test. Each test calls Ensure on a folder, then inspects the PEM
 * files with OpenSSL or compares their bytes across calls. A lost or mismatched server pair is
 * expected to be reissued by the same authority, while a damaged authority must end in an error.
 * The fixture clears the folder before and after, so a test starts with nothing in place.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "platform/net/CertificateAuthority.h"

namespace {

namespace fs = std::filesystem;
using net::CertificateAuthority;

// Returns the bytes unchanged, so comparing two reads shows whether a file was rewritten with
// other content. A file that cannot be opened gives an empty string, not a failure.
std::string Read(const fs::path& _file) {
    std::ifstream in(_file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The caller owns the result and must call X509_free. Null means either that the file did not open
// or that it holds no readable PEM certificate.
X509* LoadCertificate(const fs::path& _file) {
    FILE* f = std::fopen(_file.c_str(), "r");
    if (f == nullptr) return nullptr;
    X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    return cert;
}

class CertificateAuthorityTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep parallel runs apart; the removal below clears what
        // an earlier process with the same id left behind.
        folder = fs::temp_directory_path() / ("tessel-ca-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_F(CertificateAuthorityTest, CreatesACaAndALoopbackServerCertificateSignedByIt) {
    // SetUp removed the parent too, so Ensure has to create both levels of the path.
    auto files = CertificateAuthority::Ensure(folder / "nested");
    ASSERT_TRUE(files) << files.Error();
    EXPECT_EQ(files->CaCertificate, folder / "nested" / "ca.pem");
    EXPECT_EQ(files->ServerKey, folder / "nested" / "server-key.pem");

    for (const fs::path& key : {files->CaKey, files->ServerKey}) {
        struct stat info{};
        ASSERT_EQ(::stat(key.c_str(), &info), 0);
        // The mask drops the file type bits: 0100600 & 0777 is 0600, read and write for the owner
        // and nothing for group or others.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << key;
    }

    X509* ca = LoadCertificate(files->CaCertificate);
    X509* server = LoadCertificate(files->ServerCertificate);
    ASSERT_NE(ca, nullptr);
    ASSERT_NE(server, nullptr);
    // Exactly 1 is required because other nonzero results stand for weaker evidence, such as an
    // old self-signed certificate without the CA extension.
    EXPECT_EQ(X509_check_ca(ca), 1);
    EXPECT_EQ(X509_check_ca(server), 0);
    EXPECT_EQ(X509_check_ip_asc(server, "127.0.0.1", 0), 1);
    EXPECT_EQ(X509_check_host(server, "localhost", 0, 0, nullptr), 1);
    EXPECT_NE(X509_check_host(server, "example.com", 0, 0, nullptr), 1);

    X509_STORE* store = X509_STORE_new();
    // The store takes its own reference, so ca still has to be freed separately below.
    X509_STORE_add_cert(store, ca);
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    X509_STORE_CTX_init(context, store, server, nullptr);
    // With this purpose the check also covers whether the certificate may be used by a TLS server,
    // not just who signed it.
    X509_STORE_CTX_set_purpose(context, X509_PURPOSE_SSL_SERVER);
    EXPECT_EQ(X509_verify_cert(context), 1) << X509_verify_cert_error_string(X509_STORE_CTX_get_error(context));
    X509_STORE_CTX_free(context);
    X509_STORE_free(store);
    X509_free(server);
    X509_free(ca);
}

TEST_F(CertificateAuthorityTest, KeepsWhatTheFolderHoldsAndReplacesOnlyWhatIsMissing) {
    auto first = CertificateAuthority::Ensure(folder);
    ASSERT_TRUE(first) << first.Error();
    std::string ca = Read(first->CaCertificate);
    std::string server = Read(first->ServerCertificate);

    auto again = CertificateAuthority::Ensure(folder);
    ASSERT_TRUE(again) << again.Error();
    EXPECT_EQ(Read(again->CaCertificate), ca);
    EXPECT_EQ(Read(again->ServerCertificate), server);

    // A server certificate that is gone, or whose key no longer matches, is made anew by the same CA.
    fs::remove(first->ServerCertificate);
    ASSERT_TRUE(CertificateAuthority::Ensure(folder));
    EXPECT_EQ(Read(first->CaCertificate), ca);
    EXPECT_NE(Read(first->ServerCertificate), server);
    // Takes the reissued certificate as the new baseline for the mismatch case below.
    server = Read(first->ServerCertificate);

    auto other = CertificateAuthority::Ensure(folder / "other");
    ASSERT_TRUE(other);
    // The copied key is valid in itself but belongs to another pair, so only a comparison of key
    // and certificate can reveal the mismatch.
    fs::copy_file(other->ServerKey, first->ServerKey, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(CertificateAuthority::Ensure(folder));
    EXPECT_EQ(Read(first->CaCertificate), ca);
    EXPECT_NE(Read(first->ServerCertificate), server);
}

TEST_F(CertificateAuthorityTest, UnreadableAuthorityIsAnErrorNotReplaced) {
    auto first = CertificateAuthority::Ensure(folder);
    ASSERT_TRUE(first) << first.Error();
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // Ensure reads it.
    std::ofstream(first->CaCertificate, std::ios::trunc) << "not a certificate";
    auto broken = CertificateAuthority::Ensure(folder);
    ASSERT_FALSE(broken);
    EXPECT_NE(broken.Error().find("ca.pem"), std::string::npos) << broken.Error();
    EXPECT_EQ(Read(first->CaCertificate), "not a certificate");

    fs::remove(first->CaCertificate);  // a key without its certificate is not silently replaced either
    EXPECT_FALSE(CertificateAuthority::Ensure(folder));
}

} // namespace
