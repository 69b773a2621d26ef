/*
 * Sets the pattern for signed decimals and a localized error text. The search finds the number
 * anywhere, so "ab12cd" passes too.
 */
#include "core/validation/DecimalNumberValidator.h"

#include "core/base/LocalizedText.h"

namespace vantrel {

DecimalNumberValidator::DecimalNumberValidator(std::optional<std::string> message)
    : AbstractPatternValidator(R"(((\-|\+)?[0-9]+(\.[0-9]+)?))", std::move(message))
{
}

std::optional<std::string> DecimalNumberValidator::getErrorString() const
{
    return localizedText("crv_val_decimal");
}

} // namespace vantrel
