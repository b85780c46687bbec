#pragma once
// Enciphered settings texts. A confidential setting is stored as
// "secret(" + Base64 of a cipher block + ")" instead of its plain text.
//
// Cipher: AES-128 in CCM mode (NIST SP 800-38C) with an 8-byte nonce from
// the system's secure random source, fresh for every encipherment, and a
// 16-byte authentication tag. The key is derived per setting: the first 16
// bytes of the SHA-1 digest of "<pass phrase>|<section>|<key>" (UTF-8, case
// as given), so that equal texts under different names encipher differently.
// The pass phrase is the installation's own: 20 random letters and digits
// kept in a file readable by its owner only (LoadPassPhrase).
//
// Cipher block: the nonce (8 bytes), then the CCM encryption of the text's
// n bytes followed by one zero byte (n + 1 bytes), then the tag (16 bytes).
// A block whose tag does not check out (another pass phrase, a section or
// key spelled in another case, a damaged or forged value) is refused rather
// than read as unrelated bytes.
//
// All functions are thread-safe; none keeps state between calls except the
// record of refused texts already logged (DecodeSecretText).
#include "foundation/qixBuffer.h"
#include "foundation/qixString.h"
#include "foundation/qixVariant.h"

#include <filesystem>

inline constexpr std::size_t kSecretNonceBytes = 8;
inline constexpr std::size_t kSecretTagBytes = 16;
inline constexpr std::size_t kPassPhraseLength = 20;

// The cipher key of one setting: a 16-byte buffer from the digest of
// "<passPhrase>|<section>|<key>". Throws code 2 when out of memory.
qixBuffer DeriveCipherKey(const qixString& passPhrase, const qixString& section,
                          const qixString& key);

// The Base64 form of a new cipher block of `plain`. Throws qixException
// code 8 for a key that is not 16 bytes or a text over 16 MiB, code 1 when
// the random source or the cipher fails, code 2 when out of memory.
qixString EncipherText(const qixString& plain, const qixBuffer& cipherKey);

// The plain text of a Base64 cipher block: the deciphered bytes up to the
// first zero byte. Throws qixException code 8 "qixBuffer::GetPointer" when
// the text does not decode to at least 9 bytes, and code 8 "DecipherText"
// when the block fails its check; both are logged when raised.
qixString DecipherText(const qixString& base64, const qixBuffer& cipherKey);

// "secret(" + EncipherText(plain) + ")". Throws as EncipherText.
qixString EncodeSecretText(const qixString& plain, const qixBuffer& cipherKey);

// True when the text has the stored form: it starts with exactly "secret("
// (case matters) and ends with ")".
bool IsSecretText(const qixString& text);

// The value as a store reads it. A null variant, a text not in the stored
// form, and a text whose inner part is not a Base64 block of at least 9
// bytes come back unchanged (the last with its reason logged). A block that
// fails its check comes back as a null variant, and the first failure of
// each stored text is logged. Otherwise the plain text, as a text variant.
// Never throws but for std::bad_alloc.
qixVariant DecodeSecretText(const qixVariant& value, const qixBuffer& cipherKey);

// The pass phrase kept in `file`. On first use (no file yet) a new one of 20
// letters and digits is drawn from the system's secure random source and
// written to the file, readable and writable by its owner only; processes
// racing to create it all end with the one that was stored first. The
// folder must exist. Throws qixException code 3 when the file cannot be
// read or created, code 6 when it does not hold a valid pass phrase (it is
// then left alone), code 1 when the random source fails.
qixString LoadPassPhrase(const std::filesystem::path& file);
