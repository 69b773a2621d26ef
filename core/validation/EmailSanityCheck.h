#pragma once

#include <string_view>

namespace vantrel {

/**
 * The quick plausibility test of an e-mail address as it is being typed: some character, an "@", some
 * characters, a dot and at least one more character, found anywhere in the text (on one line).
 */
bool emailSanityCheck(std::string_view text);

} // namespace vantrel
