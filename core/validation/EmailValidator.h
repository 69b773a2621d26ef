#pragma once

#include "core/validation/AbstractPatternValidator.h"

namespace vantrel {

/** Passes a text in which an e-mail address (local part, "@", dotted domain) appears anywhere. */
class EmailValidator final : public AbstractPatternValidator {
public:
    explicit EmailValidator(std::optional<std::string> message = std::nullopt);

    std::optional<std::string> getErrorString() const override;
};

} // namespace vantrel
