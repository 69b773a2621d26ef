/*
 * Runs one pattern, compiled on the first call and reused by later calls, against the typed text.
 */
#include "core/validation/EmailSanityCheck.h"

#include "core/validation/PatternSearch.h"

namespace vantrel {

bool emailSanityCheck(std::string_view text)
{
    static const PatternSearch kPlausibleAddress(R"(.+@.+\..+)");
    return kPlausibleAddress.foundIn(text);
}

} // namespace vantrel
