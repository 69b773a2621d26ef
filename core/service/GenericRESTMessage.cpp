/*
 * Collects REST call parameters; even an absent value creates the empty map on the first call.
 */
#include "core/service/GenericRESTMessage.h"

namespace vantrel {

GenericRESTMessage& GenericRESTMessage::addParam(const JsonField& value, const std::string& key)
{
    if (!params) {
        params = Json::object();
    }
    if (isPresent(value)) {
        (*params)[key] = value;
    }
    return *this;
}

} // namespace vantrel
