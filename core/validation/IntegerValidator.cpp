#include "core/validation/IntegerValidator.h"

namespace vantrel {

IntegerValidator::IntegerValidator(std::optional<std::string> customMessage)
    : AbstractPatternValidator(R"(((\-|\+)?[0-9]+))", std::move(customMessage))
{
}

std::optional<std::string> IntegerValidator::getErrorString() const
{
    return "Invalid integer number";
}

} // namespace vantrel
