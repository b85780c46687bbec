#pragma once
// Self-signed certificates made by the tests themselves, written as PEM
// files, for loopback TLS servers and client-certificate searches.
#include <filesystem>
#include <memory>
#include <string>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;
typedef struct ssl_ctx_st SSL_CTX;

namespace qixtest {

struct TestIdentity {
  std::shared_ptr<EVP_PKEY> key;
  std::shared_ptr<X509> cert;
  std::filesystem::path certFile;  // <dir>/<stem>.crt
  std::filesystem::path keyFile;   // <dir>/<stem>.key
};

// A P-256 certificate for the subject "CN=<commonName>" with the subject
// alternative name given ("IP:127.0.0.1", "DNS:wrong.invalid"), valid from
// an hour ago for a day. Aborts the test (fatal failure) when OpenSSL fails.
TestIdentity MakeTestIdentity(const std::string& commonName, const std::string& altName,
                              const std::filesystem::path& dir, const std::string& stem);

// A TLS server context with the identity; with a client identity given it
// requires a client certificate issued by that one.
std::shared_ptr<SSL_CTX> MakeServerContext(const TestIdentity& server, const TestIdentity* trustedClient);

}  // namespace qixtest
