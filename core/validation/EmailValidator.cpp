#include "core/validation/EmailValidator.h"

namespace vantrel {
namespace {

// A local part, "@", then labels of letters, digits and inner hyphens, each followed by a dot, and a last label.
constexpr const char* kEmailPattern = R"([a-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\.[a-z0-9!#$%&'*+/=?^_`{|}~-]+)*)"
                                      R"(@(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?)";

} // namespace

EmailValidator::EmailValidator(std::optional<std::string> message)
    : AbstractPatternValidator(kEmailPattern, std::move(message))
{
}

std::optional<std::string> EmailValidator::getErrorString() const
{
    return "Invalid email address";
}

} // namespace vantrel
