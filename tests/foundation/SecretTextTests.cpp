/*
 * Checks the encrypted "secret(...)" text form and the pass-phrase file behind it. A cipher key is
 * derived from pass phrase, section and key name; encoding wraps nonce, cipher text and tag as
 * Base64, and decoding returns the text, the unchanged value, or null when the check fails. Fixed
 * vectors and, where available, a Python script confirm the format independently. The file tests
 * cover creation, reuse, refusal by content, mode or owner, and several processes starting at
 * once.
 */
#include "foundation/qixSecretText.h"

#include "foundation/qixException.h"
#include "foundation/qixTextCodecs.h"

#include "tests/common/TestData.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

// The fixed vectors were made under this phrase, so changing it makes all of them unreadable.
constexpr const char* kPassPhrase = "Qx0gJ6eK0iGd9nKc1xVg";

qixBuffer KeyOf(const char* section, const char* key, const char* passPhrase = kPassPhrase)
{
  return DeriveCipherKey(passPhrase, section, key);
}

// The log hook is a plain function pointer and can carry no state, so the captured lines live in
// this one static list.
std::vector<qixString>& LogLines()
{
  static std::vector<qixString> lines;
  return lines;
}

void CaptureLog(const qixString& text)
{
  LogLines().push_back(text);
}

// Captures the exception log for one scope.
class LogCapture final {
public:
  // Clears the shared list before installing the hook, so the count starts at 0. Captures must not
  // nest: an inner one would empty the outer one's lines, and its end would leave no hook
  // installed.
  LogCapture()
  {
    LogLines().clear();
    SetExceptionLogHook(&CaptureLog);
  }
  ~LogCapture() { SetExceptionLogHook(nullptr); }
  std::size_t Count() const { return LogLines().size(); }
};

// Stored forms made once with python3-cryptography's AESCCM (ccm_oracle.py
// in this folder) from fixed nonces.
struct Vector {
  const char* section;
  const char* key;
  const char* stored;
  const char* plain;
};
// The first and third rows hold the same text and differ only in the case of the section, yet
// their stored forms differ, because the section takes part in the key.
const Vector kVectors[] = {
    {"serve", "token", "secret(AAECAwQFBgcRXxF46mMLCrSU0xL4c/1J4uXb+g==)", "abc"},
    {"serve", "token", "secret(oKGio6Slpqf+mW1One8nECjZnWis94k3lg==)", ""},
    {"Serve", "token", "secret(AAECAwQFBgeef17ABxuK1g7hGzsz+TzVOxS8qg==)", "abc"},
    {"conference", "password",
     "secret(8OHSw7SllofgpIMEZ+kD8l+NP6vkWKA5ZG3Rt/LvuxWUMduUdbhpWqQ=)",
     "caf\xC3\xA9 \xE6\x97\xA5 | 100%"},
};

TEST(SecretText, ReadsWhatAnIndependentCipherWrote)
{
  for (const Vector& v : kVectors) {
    const qixVariant read = DecodeSecretText(qixVariant(v.stored), KeyOf(v.section, v.key));
    EXPECT_EQ(read.GetType(), qixVariant::TypeString) << v.stored;
    EXPECT_EQ(read.GetString(), v.plain) << v.stored;
    // DecipherText takes the bare Base64: the 7 characters of "secret(" are skipped, and the
    // length drops 8 to leave out the closing bracket as well.
    EXPECT_EQ(DecipherText(qixString(v.stored).substr(7, strlen(v.stored) - 8),
                           KeyOf(v.section, v.key)),
              v.plain);
  }
}

TEST(SecretText, RoundTripsWithFreshNonces)
{
  const qixBuffer key = KeyOf("serve", "token");
  for (const char* plain : {"", "abc", "caf\xC3\xA9", "a much longer text spanning blocks.."}) {
    const qixString first = EncodeSecretText(plain, key);
    const qixString second = EncodeSecretText(plain, key);
    // Equal nonces would make the two results equal, since text and key are the same.
    EXPECT_NE(first, second);
    EXPECT_TRUE(IsSecretText(first));
    EXPECT_EQ(DecodeSecretText(qixVariant(first), key).GetString(), plain);
    EXPECT_EQ(DecodeSecretText(qixVariant(second), key).GetString(), plain);
    // nonce + text + terminator + tag
    const std::size_t blockSize = 8 + strlen(plain) + 1 + 16;
    EXPECT_EQ(DecodeBaseN(first.substr(7, first.size() - 8)).GetSize(), blockSize);
    // For "abc" the block is 8 + 3 + 1 + 16 = 28 bytes. Base64 turns that into 4 * 10 = 40
    // characters, and the wrapper adds 8, giving 48.
    EXPECT_EQ(first.size(), 8 + 4 * ((blockSize + 2) / 3));
  }
}

TEST(SecretText, ValuesNotInTheFormComeBackUnchanged)
{
  const qixBuffer key = KeyOf("serve", "token");
  const qixString valid = kVectors[0].stored;
  // A value outside the form is ordinary data, not an error, so numbers, null and near misses keep
  // both their type and their text.
  const std::vector<qixVariant> cases = {
      qixVariant(),
      qixVariant(5),
      qixVariant(true),
      qixVariant("abc"),
      qixVariant("secret("),
      qixVariant("secret()"),
      qixVariant("secret(agent) and more"),
      qixVariant("secret(QUJD)"),                        // 3 bytes: no cipher block
      qixVariant("secret(not Base64!)"),
      qixVariant("Secret" + valid.substr(6)),            // case of the prefix
      qixVariant(valid.substr(0, valid.size() - 1)),     // no closing bracket
      qixVariant(" " + valid),
  };
  for (const qixVariant& stored : cases) {
    const qixVariant read = DecodeSecretText(stored, key);
    EXPECT_EQ(read.GetType(), stored.GetType()) << stored.GetString();
    EXPECT_EQ(read.GetString(), stored.GetString());
  }
}

TEST(SecretText, BlocksThatFailTheirCheckReadAsAbsentAndAreLoggedOnce)
{
  const qixString valid = kVectors[0].stored;
  qixString flipped = valid;
  // Swaps one Base64 character for another, so form and length stay valid and only the tag check
  // can refuse the block. Position 12 falls within the 8 nonce bytes.
  flipped[12] = flipped[12] == 'A' ? 'B' : 'A';
  // Twelve bytes are too few for a nonce and a 16-byte tag, yet this counts as a failed block and
  // not as plain text, unlike the 3-byte value in the test above.
  qixBuffer zeros(12, "test");
  std::memset(zeros.GetData(), 0, zeros.GetSize());
  struct Case {
    const char* name;
    qixString stored;
    qixBuffer key;
  };
  const Case cases[] = {
      {"other pass phrase", valid, KeyOf("serve", "token", "Qx7hT2mW9pLk4vZr8sNe")},
      {"section in other case", valid, KeyOf("Serve", "token")},
      {"other key", valid, KeyOf("serve", "Token")},
      {"changed byte", flipped, KeyOf("serve", "token")},
      {"block without a tag", "secret(" + EncodeBase64(zeros) + ")", KeyOf("serve", "token")},
  };
  LogCapture log;
  for (const Case& c : cases) {
    const std::size_t before = log.Count();
    EXPECT_TRUE(DecodeSecretText(qixVariant(c.stored), c.key).IsNull()) << c.name;
    // The two entry points differ on the same failure: DecodeSecretText gives null, DecipherText
    // throws.
    EXPECT_THROW(DecipherText(c.stored.substr(7, c.stored.size() - 8), c.key), qixException)
        << c.name;
    EXPECT_GT(log.Count(), before) << c.name;
  }
  // The same refused text read again is not logged again.
  const std::size_t before = log.Count();
  EXPECT_TRUE(DecodeSecretText(qixVariant(flipped), KeyOf("serve", "token")).IsNull());
  EXPECT_EQ(log.Count(), before);
}

// Runs the oracle script with /usr/bin/python3; nothing when python or its
// cryptography package is absent.
std::optional<std::string> RunOracle(const std::vector<std::string>& args)
{
  const std::string script =
      (std::filesystem::path(QIX_FOUNDATION_TEST_DIR) / "ccm_oracle.py").string();
  if (::access("/usr/bin/python3", X_OK) != 0 || !std::filesystem::exists(script))
    return std::nullopt;
  int out[2];
  if (::pipe(out) != 0)
    return std::nullopt;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    // execv needs a null-terminated array of writable pointers. They point into script and args,
    // which outlive the call. If exec fails, _exit ends the child without running the test
    // program's exit handlers.
    std::vector<char*> argv{const_cast<char*>("/usr/bin/python3"), const_cast<char*>(script.c_str())};
    for (const std::string& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  char buffer[256];
  // The parent's write end must be closed by now, or read would never report the end. Reading
  // comes before waitpid because a child blocked on a full pipe would never exit.
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A refusal by the script has to exit with 0 and print its answer; another status counts as an
  // absent oracle.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  while (!text.empty() && text.back() == '\n')
    text.pop_back();
  return text;
}

std::string Hex(const std::string& bytes)
{
  std::string hex;
  // The unsigned type matters: a signed 0xC3 would be widened and print as ffffffc3 instead of c3.
  for (unsigned char c : bytes)
    hex += FormatString("%02x", c);
  return hex;
}

TEST(SecretText, AgreesWithLiveOracle)
{
  const std::string plain = "t\xC3\xB6ken|with|bars";
  const qixBuffer key = KeyOf("serve", "token");
  const qixString ours = EncodeSecretText(plain, key);
  const std::optional<std::string> read =
      RunOracle({"decipher", kPassPhrase, "serve", "token", ours});
  if (!read)
    GTEST_SKIP() << "/usr/bin/python3 with python3-cryptography is absent";
  EXPECT_EQ(*read, Hex(plain));
  EXPECT_EQ(RunOracle({"decipher", kPassPhrase, "serve", "Token", ours}), "REFUSED");

  // The other direction: the script encrypts and this code decrypts. The text travels as hex, so
  // its non-ASCII bytes pass through arguments and output unchanged.
  const std::optional<std::string> theirs =
      RunOracle({"encipher", kPassPhrase, "serve", "token", Hex(plain)});
  ASSERT_TRUE(theirs);
  EXPECT_EQ(DecodeSecretText(qixVariant(qixString(*theirs)), key).GetString(), plain);
}

TEST(SecretText, PassPhraseIsMadeOnceAndKeptPrivate)
{
  const std::filesystem::path folder = qixtest::TempDir("passphrase");
  const std::filesystem::path file = folder / "current_user.passphrase";
  const qixString phrase = LoadPassPhrase(file);
  ASSERT_EQ(phrase.size(), kPassPhraseLength);
  for (char c : phrase)
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << phrase;
  // The first call created the file; this one must read it back instead of making a new phrase.
  EXPECT_EQ(LoadPassPhrase(file), phrase);
  EXPECT_NE(LoadPassPhrase(folder / "local_machine.passphrase"), phrase);
  struct stat st{};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            2);

  // A damaged file is refused and left as it is.
  for (const char* content : {"", "short", "Qx7hT2mW9pLk4vZr8sN!", "Qx0gJ6eK0iGd9nKc1xVgX"}) {
    const std::filesystem::path bad = folder / "bad.passphrase";
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the load.
    std::ofstream(bad, std::ios::trunc) << content;
    try {
      LoadPassPhrase(bad);
      ADD_FAILURE() << content;
    } catch (const qixException& e) {
      EXPECT_EQ(e.GetErrorCode(), 6) << content;
    }
    // An unchanged size shows that the refused file was not replaced, not even the empty one.
    EXPECT_EQ(std::filesystem::file_size(bad), strlen(content));
  }
}

// A pass-phrase file that others may read or write, or that another user
// owns, is refused (and left as it is).
TEST(SecretText, PassPhraseFilesOthersCanReachAreRefused)
{
  const std::filesystem::path folder = qixtest::TempDir("passphrase-open");
  const std::filesystem::path file = folder / "x.passphrase";
  const qixString phrase = LoadPassPhrase(file);
  for (const mode_t mode : {0640u, 0604u, 0660u, 0666u}) {
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    try {
      LoadPassPhrase(file);
      ADD_FAILURE() << std::oct << mode;
    } catch (const qixException& e) {
      EXPECT_EQ(e.GetErrorCode(), 6) << std::oct << mode;
    }
  }
  // With the mode put back the same phrase loads, so the refusals did not regenerate it.
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  EXPECT_EQ(LoadPassPhrase(file), phrase);
  // Only root can give the file away. The mode is still 0600 and root can still open it, so the
  // refusal must come from the owner check.
  if (::geteuid() == 0 && ::chown(file.c_str(), 65534, 65534) == 0) {
    EXPECT_THROW(LoadPassPhrase(file), qixException);
  }
}

// Processes that all make the pass phrase at once end with the same one.
TEST(SecretText, RacingProcessesAgreeOnOnePassPhrase)
{
  const std::filesystem::path file = qixtest::TempDir("passphrase-race") / "x.passphrase";
  constexpr int kProcesses = 6;
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      qixString phrase;
      try {
        phrase = LoadPassPhrase(file);
      } catch (...) {
        // A failed child still sends a phrase of full length, so the total size holds and the
        // failure shows up in the comparison.
        phrase = std::string(kPassPhraseLength, '?');
      }
      // One short write to a pipe is atomic, so phrases from different children cannot interleave.
      const ssize_t n = ::write(out[1], phrase.data(), phrase.size());
      ::_exit(n == static_cast<ssize_t>(kPassPhraseLength) ? 0 : 1);
    }
    children.push_back(pid);
  }
  ::close(out[1]);
  for (pid_t pid : children) {
    int status = 0;
    // Waiting before reading works here because the few short phrases fit in the pipe's buffer.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string all;
  char buffer[512];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
    all.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  // Must stop the test on a mismatch, because substr below throws when its start lies past the
  // end.
  ASSERT_EQ(all.size(), kProcesses * kPassPhraseLength);
  const std::string stored = LoadPassPhrase(file);
  for (int i = 0; i < kProcesses; ++i)
    EXPECT_EQ(all.substr(i * kPassPhraseLength, kPassPhraseLength), stored);
}

}  // namespace
