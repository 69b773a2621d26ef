#pragma once

#include "core/validation/AbstractValidator.h"

#include <cstdint>

namespace vantrel {

/** Passes a text of at most maxLength UTF-16 code units. */
class MaxLengthValidator final : public AbstractValidator {
public:
    explicit MaxLengthValidator(std::int64_t longest, std::optional<std::string> message = std::nullopt);

    bool validateString(std::string_view text) const override;
    std::optional<std::string> getErrorString() const override;

    const std::int64_t maxLength;
};

} // namespace vantrel
