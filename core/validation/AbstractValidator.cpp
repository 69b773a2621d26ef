/*
 * Gives every validator its base behavior. validate trims each field's text with getFieldText,
 * hands it to the virtual validateString and collects the positions that fail. errorAlertText
 * prefers the custom message over getErrorString.
 */
#include "core/validation/AbstractValidator.h"

namespace vantrel {

AbstractValidator::AbstractValidator(std::optional<std::string> message)
    : customMessage(std::move(message))
{
}

std::vector<std::size_t> AbstractValidator::validate(const std::vector<std::string>& fieldTexts) const
{
    std::vector<std::size_t> failed;
    // Every position is checked. For example, the texts {"1", "x", " "} checked by
    // RequiredValidator give {2}, because the third one trims to empty.
    for (std::size_t position = 0; position < fieldTexts.size(); ++position) {
        if (!validateSingleView(fieldTexts[position])) {
            failed.push_back(position);
        }
    }
    return failed;
}

bool AbstractValidator::validateString(std::string_view) const
{
    return true;
}

bool AbstractValidator::validateSingleView(std::string_view fieldText) const
{
    return validateString(getFieldText(fieldText));
}

std::optional<std::string> AbstractValidator::getErrorString() const
{
    return std::nullopt;
}

std::string AbstractValidator::errorAlertText() const
{
    return customMessage ? *customMessage : getErrorString().value_or("");
}

std::string AbstractValidator::getFieldText(std::string_view text)
{
    constexpr std::string_view kSpaceAndTab = " \t";
    const auto first = text.find_first_not_of(kSpaceAndTab);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kSpaceAndTab);
    // last is found whenever first is, so the length is at least 1. For example, " ab\t" gives
    // first 1 and last 2, so the length is 2 and the result is "ab".
    return std::string(text.substr(first, last - first + 1));
}

} // namespace vantrel
