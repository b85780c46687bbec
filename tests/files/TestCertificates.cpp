#include "tests/files/TestCertificates.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdio>

namespace qixtest {

namespace {

void AddExtension(X509* cert, int nid, const char* value)
{
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext) {
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
}

bool WritePem(const std::filesystem::path& file, X509* cert, EVP_PKEY* key)
{
  FILE* f = std::fopen(file.c_str(), "w");
  if (!f)
    return false;
  const bool ok = cert ? PEM_write_X509(f, cert) == 1
                       : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  std::fclose(f);
  return ok;
}

}  // namespace

TestIdentity MakeTestIdentity(const std::string& commonName, const std::string& altName,
                              const std::filesystem::path& dir, const std::string& stem)
{
  static long serial = 1000;
  TestIdentity id;
  id.key.reset(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  id.cert.reset(X509_new(), &X509_free);
  X509* x = id.cert.get();
  EXPECT_TRUE(id.key && x);
  if (!id.key || !x)
    return id;
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
  X509_set_pubkey(x, id.key.get());
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                             -1, -1, 0);
  X509_set_issuer_name(x, name);
  AddExtension(x, NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(x, NID_subject_alt_name, altName.c_str());
  EXPECT_GT(X509_sign(x, id.key.get(), EVP_sha256()), 0);
  id.certFile = dir / (stem + ".crt");
  id.keyFile = dir / (stem + ".key");
  EXPECT_TRUE(WritePem(id.certFile, x, nullptr));
  EXPECT_TRUE(WritePem(id.keyFile, nullptr, id.key.get()));
  return id;
}

std::shared_ptr<SSL_CTX> MakeServerContext(const TestIdentity& server, const TestIdentity* trustedClient)
{
  std::shared_ptr<SSL_CTX> ctx(SSL_CTX_new(TLS_server_method()), &SSL_CTX_free);
  SSL_CTX_use_certificate(ctx.get(), server.cert.get());
  SSL_CTX_use_PrivateKey(ctx.get(), server.key.get());
  if (trustedClient) {
    X509_STORE_add_cert(SSL_CTX_get_cert_store(ctx.get()), trustedClient->cert.get());
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
  }
  return ctx;
}

}  // namespace qixtest
