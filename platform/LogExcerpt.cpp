#include "platform/LogExcerpt.h"

#include <fmt/format.h>

namespace vantrel {
namespace {

bool isContinuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

/** The length of the longest prefix of at most maxBytes that does not end inside a UTF-8 character. */
std::size_t characterBoundaryBefore(std::string_view text, std::size_t maxBytes)
{
    std::size_t cut = maxBytes;
    // A character has at most three continuation bytes; bytes that are not UTF-8 at all are cut anywhere.
    for (int step = 0; step < 3 && cut > 0 && isContinuationByte(text[cut]); ++step) {
        --cut;
    }
    return isContinuationByte(text[cut]) ? maxBytes : cut;
}

} // namespace

std::string excerptForLog(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes) {
        return std::string(text);
    }
    const std::size_t kept = characterBoundaryBefore(text, maxBytes);
    return fmt::format("{}... ({} bytes in all)", text.substr(0, kept), text.size());
}

} // namespace vantrel
