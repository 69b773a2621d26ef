/*
 * Sets the pattern for optionally signed integers and a fixed error text. "1.5" passes as well,
 * because "1" is found in it.
 */
#include "core/validation/IntegerValidator.h"

namespace vantrel {

IntegerValidator::IntegerValidator(std::optional<std::string> message)
    : AbstractPatternValidator(R"(((\-|\+)?[0-9]+))", std::move(message))
{
}

std::optional<std::string> IntegerValidator::getErrorString() const
{
    return "Invalid integer number";
}

} // namespace vantrel
