#include "foundation/qixSecretText.h"

#include "foundation/qixException.h"
#include "foundation/qixTextCodecs.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>

namespace {

constexpr std::size_t kKeyBytes = 16;
constexpr const char* kSecretPrefix = "secret(";
constexpr std::size_t kSecretPrefixLength = 7;
// Blocks shorter than this are not taken for cipher blocks at all.
constexpr std::size_t kMinimumBlock = kSecretNonceBytes + 1;
// Settings texts are small; the cipher's lengths are ints.
constexpr std::size_t kMaxSecretBytes = std::size_t{16} << 20;

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

[[noreturn]] void ThrowCipherFailure(const char* step)
{
  throw qixException(1, FormatString("AES-CCM: %s failed", step));
}

void RandomBytes(std::uint8_t* out, std::size_t count)
{
  if (RAND_bytes(out, static_cast<int>(count)) != 1)
    throw qixException(1, "the system's secure random source failed");
}

void CheckKey(const qixBuffer& cipherKey)
{
  if (cipherKey.GetSize() != kKeyBytes)
    throw qixException(8, FormatString("cipher key of %u bytes, expected 16", cipherKey.GetSize()));
}

// Starts a CCM context with the layout of our blocks: 8-byte nonce (so a
// 7-byte length field), 16-byte tag, no associated data. Deciphering gives
// the stored tag; enciphering gives none (OpenSSL takes only its length).
CipherContext StartCcm(bool encrypt, const qixBuffer& cipherKey, const std::uint8_t* nonce,
                       const std::uint8_t* tag, int messageLength)
{
  CipherContext ctx(EVP_CIPHER_CTX_new());
  if (!ctx)
    throw qixException(2, "AES-CCM context");
  const int init = encrypt ? EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ccm(), nullptr, nullptr, nullptr)
                           : EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_ccm(), nullptr, nullptr, nullptr);
  if (init != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_IVLEN, kSecretNonceBytes, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, kSecretTagBytes,
                          encrypt ? nullptr : const_cast<std::uint8_t*>(tag)) != 1)
    ThrowCipherFailure("set-up");
  const int keyed = encrypt ? EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, cipherKey.GetData(), nonce)
                            : EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, cipherKey.GetData(), nonce);
  int ignored = 0;
  // CCM needs the message length before the message.
  const int sized = encrypt ? EVP_EncryptUpdate(ctx.get(), nullptr, &ignored, nullptr, messageLength)
                            : EVP_DecryptUpdate(ctx.get(), nullptr, &ignored, nullptr, messageLength);
  if (keyed != 1 || sized != 1)
    ThrowCipherFailure("key set-up");
  return ctx;
}

// The plain text of an authentic block; nothing when the tag does not match.
std::optional<qixString> OpenBlock(const qixBuffer& block, const qixBuffer& cipherKey)
{
  CheckKey(cipherKey);
  const std::size_t size = block.GetSize();
  if (size < kSecretNonceBytes + 1 + kSecretTagBytes || size > kMaxSecretBytes + 64)
    return std::nullopt;
  const std::uint8_t* data = block.GetData();
  const int messageLength = static_cast<int>(size - kSecretNonceBytes - kSecretTagBytes);
  CipherContext ctx = StartCcm(false, cipherKey, data, data + size - kSecretTagBytes, messageLength);
  qixBuffer plain(static_cast<std::uint64_t>(messageLength), "DecipherText");
  int written = 0;
  // For CCM the one update both deciphers and checks the tag.
  const bool authentic = EVP_DecryptUpdate(ctx.get(), plain.GetData(), &written,
                                           data + kSecretNonceBytes, messageLength) == 1;
  if (!authentic) {
    plain.ZeroFill();
    return std::nullopt;
  }
  const auto* text = reinterpret_cast<const char*>(plain.GetData());
  qixString result(text, strnlen(text, static_cast<std::size_t>(messageLength)));
  plain.ZeroFill();
  return result;
}

// Logs a refused stored text once per process, so that a value read again
// and again does not fill the log.
void LogRefusedOnce(const qixString& stored)
{
  static std::mutex mutex;
  static std::unordered_set<std::size_t> logged;
  {
    std::lock_guard lock(mutex);
    if (logged.size() >= 1024)
      logged.clear();
    if (!logged.insert(std::hash<qixString>()(stored)).second)
      return;
  }
  // Built, not thrown: the exception writes itself to the log.
  static_cast<void>(
      qixException(8, "an enciphered setting failed its integrity check and reads as absent"));
}

// The last error of the system as text.
qixString ErrorText(int error)
{
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);
}

bool IsPassPhrase(const qixString& text)
{
  if (text.size() != kPassPhraseLength)
    return false;
  for (char c : text) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum)
      return false;
  }
  return true;
}

// Nothing when the file does not exist.
std::optional<qixString> ReadPassPhrase(const std::filesystem::path& file)
{
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT)
      return std::nullopt;
    throw qixException(3, file.string() + ": " + ErrorText(errno));
  }
  // The pass phrase keeps the user's secrets: a file that another user owns
  // (and so could have chosen) or that others may read or write is refused.
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & 077) != 0) {
    ::close(fd);
    throw qixException(6, file.string() + " is not a private file of this user (owner or mode): pass phrase refused");
  }
  char buffer[64];
  std::size_t size = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer + size, sizeof buffer - size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    size += static_cast<std::size_t>(n);
    if (size == sizeof buffer)
      break;
  }
  ::close(fd);
  qixString text(buffer, size);
  OPENSSL_cleanse(buffer, sizeof buffer);
  if (!text.empty() && text.back() == '\n')
    text.pop_back();
  if (!IsPassPhrase(text))
    throw qixException(6, file.string() + " does not hold a valid pass phrase");
  return text;
}

qixString NewPassPhrase()
{
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr unsigned kLetters = sizeof kAlphabet - 1;  // 62
  qixString phrase;
  while (phrase.size() < kPassPhraseLength) {
    std::uint8_t bytes[32];
    RandomBytes(bytes, sizeof bytes);
    for (std::uint8_t b : bytes) {
      // 248 = 4 * 62: bytes above it are dropped so that no letter is favoured.
      if (b < 4 * kLetters && phrase.size() < kPassPhraseLength)
        phrase += kAlphabet[b % kLetters];
    }
    OPENSSL_cleanse(bytes, sizeof bytes);
  }
  return phrase;
}

void WriteAll(int fd, const qixString& text, const std::filesystem::path& file)
{
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      throw qixException(3, file.string() + ": " + ErrorText(errno));
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0)
    throw qixException(3, file.string() + ": " + ErrorText(errno));
}

// Writes a new pass phrase to `file` unless one is there already. The text
// goes to a private temporary file first and is then linked in place, which
// fails when another process was first, so no reader ever sees a partial one.
void CreatePassPhraseFile(const std::filesystem::path& file)
{
  std::uint8_t suffix[8];
  RandomBytes(suffix, sizeof suffix);
  std::string name = file.filename().string() + ".new";
  for (std::uint8_t b : suffix)
    name += FormatString("%02x", b);
  const std::filesystem::path temp = file.parent_path() / name;
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    throw qixException(3, temp.string() + ": " + ErrorText(errno));
  try {
    if (::fchmod(fd, 0600) != 0)
      throw qixException(3, temp.string() + ": " + ErrorText(errno));
    WriteAll(fd, NewPassPhrase() + "\n", temp);
  } catch (...) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  ::close(fd);
  const int linked = ::link(temp.c_str(), file.c_str());
  const int error = errno;
  ::unlink(temp.c_str());
  if (linked != 0 && error != EEXIST)
    throw qixException(3, file.string() + ": " + ErrorText(error));
}

}  // namespace

qixBuffer DeriveCipherKey(const qixString& passPhrase, const qixString& section,
                          const qixString& key)
{
  qixString keyText = passPhrase + "|" + section + "|" + key;
  qixBuffer digest(20, "encryption key buffer");
  unsigned int size = 0;
  const bool ok = EVP_Digest(keyText.data(), keyText.size(), digest.GetData(), &size,
                             EVP_sha1(), nullptr) == 1 &&
                  size == 20;
  OPENSSL_cleanse(keyText.data(), keyText.size());
  if (!ok)
    throw qixException(1, "SHA-1 failed");
  digest.Resize(kKeyBytes);
  return digest;
}

qixString EncipherText(const qixString& plain, const qixBuffer& cipherKey)
{
  CheckKey(cipherKey);
  if (plain.size() > kMaxSecretBytes)
    throw qixException(8, FormatString("EncipherText - text of %zu bytes", plain.size()));
  const std::uint64_t messageLength = plain.size() + 1;
  const std::uint64_t blockSize = kSecretNonceBytes + messageLength + kSecretTagBytes;
  qixBuffer block(blockSize, "EncipherText");
  std::uint8_t* data = block.GetData();
  RandomBytes(data, kSecretNonceBytes);
  CipherContext ctx = StartCcm(true, cipherKey, data, nullptr, static_cast<int>(messageLength));
  // The message is the text and its terminating zero byte.
  qixBuffer message(messageLength, "EncipherText");
  std::memcpy(message.GetData(), plain.data(), plain.size());
  message.GetData()[plain.size()] = 0;
  int written = 0;
  int finished = 0;
  const bool ok =
      EVP_EncryptUpdate(ctx.get(), data + kSecretNonceBytes, &written, message.GetData(),
                        static_cast<int>(messageLength)) == 1 &&
      EVP_EncryptFinal_ex(ctx.get(), data + kSecretNonceBytes + written, &finished) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, kSecretTagBytes,
                          data + kSecretNonceBytes + messageLength) == 1;
  message.ZeroFill();
  if (!ok)
    ThrowCipherFailure("encryption");
  return EncodeBase64(block);
}

qixString DecipherText(const qixString& base64, const qixBuffer& cipherKey)
{
  const qixBuffer block = DecodeBaseN(base64);
  if (block.GetSize() < kMinimumBlock)
    throw qixException(8, "qixBuffer::GetPointer");
  std::optional<qixString> plain = OpenBlock(block, cipherKey);
  if (!plain)
    throw qixException(8, "DecipherText");
  return *plain;
}

qixString EncodeSecretText(const qixString& plain, const qixBuffer& cipherKey)
{
  return FormatString("secret(%s)", EncipherText(plain, cipherKey).c_str());
}

bool IsSecretText(const qixString& text)
{
  return text.size() > kSecretPrefixLength &&
         text.compare(0, kSecretPrefixLength, kSecretPrefix) == 0 && text.back() == ')';
}

qixVariant DecodeSecretText(const qixVariant& value, const qixBuffer& cipherKey)
{
  if (value.GetType() != qixVariant::TypeString)
    return value;
  const qixString text = value.GetString();
  if (!IsSecretText(text))
    return value;
  try {
    const qixBuffer block =
        DecodeBaseN(text.substr(kSecretPrefixLength, text.size() - kSecretPrefixLength - 1));
    if (block.GetSize() < kMinimumBlock) {
      static_cast<void>(qixException(8, "qixBuffer::GetPointer"));  // logs itself
      return value;
    }
    if (std::optional<qixString> plain = OpenBlock(block, cipherKey))
      return qixVariant(*plain);
    LogRefusedOnce(text);
    return qixVariant();
  } catch (const qixException&) {
    return value;  // logged when raised
  }
}

qixString LoadPassPhrase(const std::filesystem::path& file)
{
  if (std::optional<qixString> phrase = ReadPassPhrase(file))
    return *phrase;
  CreatePassPhraseFile(file);
  if (std::optional<qixString> phrase = ReadPassPhrase(file))
    return *phrase;
  throw qixException(3, file.string() + " vanished after it was created");
}
