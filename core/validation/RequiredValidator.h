#pragma once

#include "core/validation/AbstractValidator.h"

namespace vantrel {

/** Passes a text that is not empty (a field of spaces and tabs only is empty once trimmed). */
class RequiredValidator final : public AbstractValidator {
public:
    using AbstractValidator::AbstractValidator;

    bool validateString(std::string_view text) const override;
    std::optional<std::string> getErrorString() const override;
};

} // namespace vantrel
