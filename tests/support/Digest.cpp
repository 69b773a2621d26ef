/*
 * Hashes bytes with SHA-256 through OpenSSL's one-shot EVP_Digest and returns the raw digest,
 * sized by the length the call reports.
 */
#include "tests/support/Digest.h"

#include <openssl/evp.h>

namespace vantrel::testing {

std::string sha256Of(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<char*>(digest), length);
}

} // namespace vantrel::testing
