#pragma once

#include "core/validation/Validator.h"

#include <optional>

namespace vantrel {

/** The base of the validators: every text passes, and there is no error text of its own. */
class AbstractValidator : public Validator {
public:
    /** With a custom message, the error alert shows it instead of the validator's own error text. */
    explicit AbstractValidator(std::optional<std::string> message = std::nullopt);

    std::vector<std::size_t> validate(const std::vector<std::string>& fieldTexts) const override;
    bool validateString(std::string_view text) const override;

    /** validateString of the field's text as validation sees it (getFieldText). */
    bool validateSingleView(std::string_view fieldText) const;

    /** The error text of this rule; none for the base. */
    virtual std::optional<std::string> getErrorString() const;

    /** The informative text of the error alert: the custom message when set, else the error text (or none). */
    std::string errorAlertText() const;

    /** A field's text as validation sees it: spaces and tabs removed at both ends; line breaks stay. */
    static std::string getFieldText(std::string_view text);

    /** Shown in the error alert instead of the error text, when set. */
    const std::optional<std::string> customMessage;
};

} // namespace vantrel
