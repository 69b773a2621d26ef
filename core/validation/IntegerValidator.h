#pragma once

#include "core/validation/AbstractPatternValidator.h"

namespace vantrel {

/** Passes a text in which an integer (digits, optionally signed) appears anywhere. */
class IntegerValidator final : public AbstractPatternValidator {
public:
    explicit IntegerValidator(std::optional<std::string> message = std::nullopt);

    std::optional<std::string> getErrorString() const override;
};

} // namespace vantrel
