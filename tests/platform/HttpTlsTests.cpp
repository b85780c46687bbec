// The HTTP client over TLS against a loopback server with certificates made
// by the test itself; nothing here talks to any address other than 127.0.0.1.
#include "platform/http/Http.h"
#include "tests/common/TestData.h"
#include "tests/platform/LoopbackServer.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <mutex>

namespace {

using namespace platform::http;
using qixtest::Exchange;
using qixtest::LoopbackServer;
using qixtest::Reply;

// Holds a key pair twice over: as OpenSSL objects for the server's context, and as PEM files whose
// paths go into the client's TlsOptions.
struct Identity {
  // The deleter is a function pointer, so it has to be given even for an empty pointer: such a
  // unique_ptr has no default constructor.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, &EVP_PKEY_free};
  std::unique_ptr<X509, decltype(&X509_free)> cert{nullptr, &X509_free};
  std::string certFile;
  std::string keyFile;
};

// Returns void because ASSERT_NE leaves the function with a plain return.
void AddExtension(X509* cert, int nid, const char* value)
{
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Issuer and subject are the same certificate, as it signs itself.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  ASSERT_NE(ext, nullptr);
  // The certificate takes a copy, so the extension is still owned here and freed next. The -1
  // appends it.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A self-signed P-256 certificate valid for a day, written as PEM files.
void MakeIdentity(Identity& id, const char* commonName, const char* altName, const std::filesystem::path& dir)
{
  // Counts up across calls, so certificates made in one run have different serial numbers.
  static long serial = 1;
  id.key.reset(EVP_EC_gen("P-256"));
  ASSERT_TRUE(id.key);
  id.cert.reset(X509_new());
  X509* x = id.cert.get();
  // Versions count from zero: 2 means X.509 v3, which extensions require.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
  // Starts an hour in the past, so the certificate is already valid when the test uses it.
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
  X509_set_pubkey(x, id.key.get());
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                             0);
  X509_set_issuer_name(x, name);
  // Marks the certificate as an authority, so that it can be named as the trusted issuer of
  // itself.
  AddExtension(x, NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(x, NID_subject_alt_name, altName);
  // Has to come last, as the signature covers the fields and extensions set above. The result is
  // the signature's size, or 0 on failure.
  ASSERT_GT(X509_sign(x, id.key.get(), EVP_sha256()), 0);

  // The files are named after the common name, so identities in one directory need different
  // names.
  const std::string stem = (dir / commonName).string();
  id.certFile = stem + ".crt";
  id.keyFile = stem + ".key";
  FILE* f = std::fopen(id.certFile.c_str(), "w");
  ASSERT_NE(f, nullptr);
  PEM_write_X509(f, x);
  std::fclose(f);
  f = std::fopen(id.keyFile.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // No cipher is given, so the key is written unencrypted and can be read back without a
  // passphrase.
  PEM_write_PrivateKey(f, id.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
}

using ContextPtr = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>;

// The context takes its own references to the certificate and key. A null trustedClient gives a
// server that does not ask for a client certificate.
ContextPtr ServerContext(const Identity& server, const Identity* trustedClient)
{
  ContextPtr ctx(SSL_CTX_new(TLS_server_method()), &SSL_CTX_free);
  SSL_CTX_use_certificate(ctx.get(), server.cert.get());
  SSL_CTX_use_PrivateKey(ctx.get(), server.key.get());
  if (trustedClient) {
    X509_STORE_add_cert(SSL_CTX_get_cert_store(ctx.get()), trustedClient->cert.get());
    // The second flag makes the handshake fail when the client sends no certificate; the first
    // alone would just ask for one.
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
  }
  return ctx;
}

class HttpTls : public ::testing::Test {
 protected:
  static void SetUpTestSuite()
  {
    const std::filesystem::path dir = qixtest::TempDir("http-tls");
    // The alternative name must match the address the tests connect to, or the host check fails
    // even with a trusted issuer.
    MakeIdentity(server_, "qix loopback", "IP:127.0.0.1", dir);
    MakeIdentity(otherHost_, "qix elsewhere", "DNS:elsewhere.invalid", dir);
    MakeIdentity(client_, "qix client", "DNS:client.invalid", dir);
  }

  static std::shared_ptr<const Session> LocalSession()
  {
    SessionOptions options;
    options.proxy.mode = ProxyMode::Direct;
    options.timeoutMs = 20000;
    return std::make_shared<const Session>(options);
  }

  static Endpoint Secure(const LoopbackServer& s) { return {"127.0.0.1", s.Port(), true}; }

  static Request Get()
  {
    Request r;
    r.target = "/secure";
    return r;
  }

  static Identity server_;
  static Identity otherHost_;
  static Identity client_;
};

Identity HttpTls::server_;
Identity HttpTls::otherHost_;
Identity HttpTls::client_;

bool Answer(Exchange& ex)
{
  ex.Write(Reply(200, "secret", "Connection: close\r\n"));
  // Closes the connection, in line with the header sent above, so a further request needs a new
  // handshake.
  return false;
}

TEST_F(HttpTls, CertificatesAreCheckedUnlessExplicitlyAllowed)
{
  // The contexts are declared before the servers that use their raw pointers, so they are freed
  // after them.
  const ContextPtr ctx = ServerContext(server_, nullptr);
  const ContextPtr wrongHost = ServerContext(otherHost_, nullptr);
  LoopbackServer server(Answer, ctx.get());
  LoopbackServer elsewhere(Answer, wrongHost.get());

  struct Case {
    const char* name;
    const LoopbackServer& server;
    TlsOptions tls;
    bool ok;
  };
  // Trusting the issuer and matching the host are separate checks: the fifth case trusts the right
  // certificate and still fails, because its name is not 127.0.0.1. The opt-out lifts both.
  const Case cases[] = {
      {"unknown issuer, defaults", server, {}, false},
      {"unknown issuer, opted out", server, {true, "", std::nullopt}, true},
      {"issuer trusted", server, {false, server_.certFile, std::nullopt}, true},
      {"another issuer trusted", server, {false, client_.certFile, std::nullopt}, false},
      {"wrong host name", elsewhere, {false, otherHost_.certFile, std::nullopt}, false},
      {"wrong host name, opted out", elsewhere, {true, "", std::nullopt}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connection connection(LocalSession(), Secure(c.server), c.tls);
    const Response reply = connection.Send(Get());
    if (c.ok) {
      ASSERT_TRUE(reply.Ok()) << reply.error.message;
      EXPECT_EQ(reply.status, 200);
      std::string body(reply.body.begin(), reply.body.end());
      EXPECT_EQ(body, "secret");
      EXPECT_GE(reply.cipherBits, 128);
    } else {
      EXPECT_EQ(reply.error.kind, ErrorKind::Tls) << reply.error.message;
      EXPECT_EQ(reply.status, -1);
      EXPECT_TRUE(reply.body.empty());
    }
  }
  // Two cases on this server and one on the other succeed. The refused ones must fail in the
  // handshake, before a request is sent.
  EXPECT_EQ(server.Requests(), 2);
  EXPECT_EQ(elsewhere.Requests(), 1);
}

TEST_F(HttpTls, ClientCertificateIsOfferedWhenGiven)
{
  // The versions refuse at different moments. In TLS 1.2 the handshake itself fails, while in TLS
  // 1.3 the client may finish its side first and learn of the refusal on a later read. Both must
  // give the same error kind.
  for (const int version : {TLS1_3_VERSION, TLS1_2_VERSION}) {
    SCOPED_TRACE(version == TLS1_3_VERSION ? "TLS 1.3" : "TLS 1.2");
    const ContextPtr ctx = ServerContext(server_, &client_);
    SSL_CTX_set_max_proto_version(ctx.get(), version);
    std::mutex mutex;
    std::string subject;
    LoopbackServer server(
        [&](Exchange& ex) {
          {
            // The handler runs on a server thread, while the test reads the subject further down.
            std::lock_guard lock(mutex);
            subject = ex.PeerSubject();
          }
          return Answer(ex);
        },
        ctx.get());

    TlsOptions tls{false, server_.certFile, std::nullopt};
    Connection without(LocalSession(), Secure(server), tls);
    const Response refused = without.Send(Get());
    EXPECT_EQ(refused.error.kind, ErrorKind::ClientCertificateNeeded) << refused.error.message;
    EXPECT_EQ(server.Requests(), 0);

    tls.clientCertificate = ClientCertificate{client_.certFile, client_.keyFile, ""};
    Connection with(LocalSession(), Secure(server), tls);
    const Response reply = with.Send(Get());
    ASSERT_TRUE(reply.Ok()) << reply.error.message;
    EXPECT_EQ(reply.status, 200);
    std::lock_guard lock(mutex);
    EXPECT_NE(subject.find("CN=qix client"), std::string::npos) << subject;
  }

  // A server that only offers to take a certificate is served without one.
  const ContextPtr optional = ServerContext(server_, &client_);
  // Replaces the strict mode set by ServerContext: the server still asks for a certificate but
  // goes on without one.
  SSL_CTX_set_verify(optional.get(), SSL_VERIFY_PEER, nullptr);
  LoopbackServer server(Answer, optional.get());
  Connection connection(LocalSession(), Secure(server), {false, server_.certFile, std::nullopt});
  const Response reply = connection.Send(Get());
  ASSERT_TRUE(reply.Ok()) << reply.error.message;
  EXPECT_EQ(reply.status, 200);
}

}  // namespace
