/*
 * Checks the base64 and AES-256-CBC helpers. Fixed strings must encode to known text and arbitrary
 * bytes must round-trip. Keys are cut or padded to 32 bytes. Decryption must return nothing for a
 * wrong length, empty input or a wrong key.
 */
#include "core/base/Crypto.h"

#include <gtest/gtest.h>

namespace vantrel::crypto {
namespace {

TEST(Crypto, Base64RoundTripsAnyBytesAndRejectsGarbage)
{
    // The explicit length of 13 keeps the embedded zero byte, which a plain C string would cut
    // off.
    const std::string bytes("\0\x01\xfe\xffsome text", 13);
    EXPECT_EQ(base64Encode("abc"), "YWJj");
    EXPECT_EQ(base64Encode("ab"), "YWI=");
    EXPECT_EQ(base64Decode(base64Encode(bytes)), bytes);
    EXPECT_FALSE(base64Decode("YW*j"));
    EXPECT_EQ(base64Decode(""), "");
}

TEST(Crypto, AesKeyUsesTheFirst32BytesAndPadsShortKeys)
{
    const std::string plaintext = "sixteen bytes!!!"; // a whole block still gets a padding block
    const std::string long1 = aes256CbcEncrypt(plaintext, AesKey("0123456789abcdef0123456789abcdefXXXX"));
    const std::string long2 = aes256CbcEncrypt(plaintext, AesKey("0123456789abcdef0123456789abcdefYYYY"));
    EXPECT_EQ(long1, long2);
    // Sixteen bytes of plaintext encrypt to 32: one data block plus a whole block of padding.
    EXPECT_EQ(long1.size(), 32u);
    // A key of "short" and one of "short" plus a zero byte give the same result, so short keys are
    // padded with zero bytes.
    EXPECT_EQ(aes256CbcDecrypt(aes256CbcEncrypt(plaintext, AesKey("short")), AesKey(std::string("short\0", 6))),
              plaintext);
}

TEST(Crypto, DecryptionRefusesWrongLengthsAndPadding)
{
    const AesKey key("k");
    const std::string ciphertext = aes256CbcEncrypt("hello", key);
    EXPECT_FALSE(aes256CbcDecrypt(ciphertext.substr(0, 15), key));
    EXPECT_FALSE(aes256CbcDecrypt("", key));
    EXPECT_FALSE(aes256CbcDecrypt(ciphertext, AesKey("other")));
}

} // namespace
} // namespace vantrel::crypto
