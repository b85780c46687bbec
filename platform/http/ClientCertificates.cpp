/*
 * Lists the client certificates in a folder whose subject contains a given text and whose private
 * key can be read. The file's extension selects the PEM or the PKCS#12 reader, and each reader
 * returns nothing unless it gets both certificate and key. A file that fails is skipped without a
 * report. OpenSSL objects are held in owning pointers, so the early returns release them.
 */
#include "platform/http/Http.h"

#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace platform::http {

namespace {

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;
using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;

// ASCII only and independent of the locale, so the bytes of UTF-8 names stay intact.
char LowerChar(char c)
{
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lowered(std::string_view s)
{
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), LowerChar);
  return out;
}

// "CN=..., O=..., C=..." (most specific first, as the desktop shows it).
std::string SubjectText(X509* cert)
{
  BioPtr out(BIO_new(BIO_s_mem()), &BIO_free);
  if (!out)
    return {};
  // Clearing this flag keeps bytes above 0x7F as they are instead of as backslash escapes, so a
  // filter with accented letters can match.
  X509_NAME_print_ex(out.get(), X509_get_subject_name(cert), 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  char* data = nullptr;
  // The data belongs to the BIO and is copied before that is freed.
  const long size = BIO_get_mem_data(out.get(), &data);
  return size > 0 && data ? std::string(data, static_cast<size_t>(size)) : std::string();
}

KeyPtr ReadKey(const std::filesystem::path& file)
{
  BioPtr in(BIO_new_file(file.c_str(), "r"), &BIO_free);
  if (!in)
    return KeyPtr(nullptr, &EVP_PKEY_free);
  // No password callback: an enciphered key is not read.
  return KeyPtr(PEM_read_bio_PrivateKey(in.get(), nullptr, [](char*, int, int, void*) { return 0; }, nullptr),
                &EVP_PKEY_free);
}

std::optional<ClientCertificate> ReadPem(const std::filesystem::path& file)
{
  BioPtr in(BIO_new_file(file.c_str(), "r"), &BIO_free);
  if (!in)
    return std::nullopt;
  X509Ptr cert(PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr), &X509_free);
  if (!cert)
    return std::nullopt;
  // The key may be in the certificate's own file or beside it: for "client.pem" the second try is
  // "client.key".
  std::filesystem::path keyFile = file;
  KeyPtr key = ReadKey(file);
  if (!key) {
    keyFile.replace_extension(".key");
    key = ReadKey(keyFile);
  }
  // Rejects a key that belongs to another certificate.
  if (!key || X509_check_private_key(cert.get(), key.get()) != 1)
    return std::nullopt;
  ClientCertificate found;
  found.certificateFile = file.string();
  found.keyFile = keyFile.string();
  found.format = CertificateFormat::Pem;
  found.subject = SubjectText(cert.get());
  return found;
}

std::optional<ClientCertificate> ReadPkcs12(const std::filesystem::path& file)
{
  BioPtr in(BIO_new_file(file.c_str(), "rb"), &BIO_free);
  if (!in)
    return std::nullopt;
  std::unique_ptr<PKCS12, decltype(&PKCS12_free)> bundle(d2i_PKCS12_bio(in.get(), nullptr), &PKCS12_free);
  if (!bundle)
    return std::nullopt;
  EVP_PKEY* rawKey = nullptr;
  X509* rawCert = nullptr;
  const int ok = PKCS12_parse(bundle.get(), "", &rawKey, &rawCert, nullptr);
  // Owned at once, before the check, so a partial result is freed too.
  KeyPtr key(rawKey, &EVP_PKEY_free);
  X509Ptr cert(rawCert, &X509_free);
  if (ok != 1 || !key || !cert)
    return std::nullopt;
  // keyFile is not set here, because the bundle holds the key as well.
  ClientCertificate found;
  found.certificateFile = file.string();
  found.format = CertificateFormat::Pkcs12;
  found.subject = SubjectText(cert.get());
  return found;
}

}  // namespace

std::vector<ClientCertificate> FindClientCertificates(const std::string& folder, std::string_view subjectFilter)
{
  std::vector<ClientCertificate> found;
  // An empty filter would be found in every subject, so it selects nothing.
  if (subjectFilter.empty() || folder.empty())
    return found;
  std::error_code error;
  std::vector<std::filesystem::path> files;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (it->is_regular_file(error))
      files.push_back(it->path());
  // Directory order is unspecified; sorting makes the result repeatable.
  std::sort(files.begin(), files.end());

  const std::string filter = Lowered(subjectFilter);
  for (const std::filesystem::path& file : files) {
    const std::string extension = Lowered(file.extension().string());
    std::optional<ClientCertificate> candidate;
    if (extension == ".pem" || extension == ".crt" || extension == ".cer")
      candidate = ReadPem(file);
    else if (extension == ".p12" || extension == ".pfx")
      candidate = ReadPkcs12(file);
    // The match may be anywhere in the subject, ignoring ASCII case: "cn=client" finds "CN=client
    // 7".
    if (candidate && Lowered(candidate->subject).find(filter) != std::string::npos)
      found.push_back(std::move(*candidate));
  }
  return found;
}

}  // namespace platform::http
