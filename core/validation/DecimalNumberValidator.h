#pragma once

#include "core/validation/AbstractPatternValidator.h"

namespace vantrel {

/** Passes a text in which a decimal number (digits, optionally signed, optionally a fraction) appears anywhere. */
class DecimalNumberValidator final : public AbstractPatternValidator {
public:
    explicit DecimalNumberValidator(std::optional<std::string> message = std::nullopt);

    std::optional<std::string> getErrorString() const override;
};

} // namespace vantrel
