#pragma once

#include "core/validation/AbstractValidator.h"

#include <cstdint>

namespace vantrel {

/** Passes a text of minLength to maxLength UTF-16 code units, both included. */
class MinMaxValidator final : public AbstractValidator {
public:
    MinMaxValidator(std::int64_t minLength, std::int64_t maxLength,
                    std::optional<std::string> customMessage = std::nullopt);

    bool validateString(std::string_view text) const override;
    std::optional<std::string> getErrorString() const override;

    std::int64_t minLength() const { return m_minLength; }
    std::int64_t maxLength() const { return m_maxLength; }

private:
    std::int64_t m_minLength;
    std::int64_t m_maxLength;
};

} // namespace vantrel
