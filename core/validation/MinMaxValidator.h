#pragma once

#include "core/validation/AbstractValidator.h"

#include <cstdint>

namespace vantrel {

/** Passes a text of minLength to maxLength UTF-16 code units, both included. */
class MinMaxValidator final : public AbstractValidator {
public:
    MinMaxValidator(std::int64_t shortest, std::int64_t longest,
                    std::optional<std::string> message = std::nullopt);

    bool validateString(std::string_view text) const override;
    std::optional<std::string> getErrorString() const override;

    const std::int64_t minLength;
    const std::int64_t maxLength;
};

} // namespace vantrel
