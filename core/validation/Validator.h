#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

/**
 * A rule for what a user typed. Only answers: showing a failure (marking a field, an alert) is the screen's.
 * Texts are UTF-8. Thread-safe: a validator does not change once made.
 */
class Validator {
public:
    virtual ~Validator() = default;

    /**
     * Checks every one of the fields' texts (each as the field gives it, before trimming) and gives the positions
     * of those that fail, in order; empty when all pass. A failure does not stop the checking of the others.
     */
    virtual std::vector<std::size_t> validate(const std::vector<std::string>& fieldTexts) const = 0;

    /** Whether the text passes this rule, as it stands. */
    virtual bool validateString(std::string_view text) const = 0;
};

} // namespace vantrel
