/*
 * Fails only the empty text. validate trims spaces and tabs first, but a direct call to
 * validateString lets " " pass.
 */
#include "core/validation/RequiredValidator.h"

#include "core/base/LocalizedText.h"

namespace vantrel {

bool RequiredValidator::validateString(std::string_view text) const
{
    return !text.empty();
}

std::optional<std::string> RequiredValidator::getErrorString() const
{
    return localizedText("crv_val_required");
}

} // namespace vantrel
