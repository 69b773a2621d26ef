/*
 * Builds JSON-RPC call messages and turns them into the dictionary that is sent.
 */
#include "core/service/GenericMessage.h"

#include <utility>

namespace vantrel {

GenericMessage GenericMessage::initWithMethod(std::string method)
{
    GenericMessage message;
    message.method = std::move(method);
    return message;
}

GenericMessage& GenericMessage::addParam(const JsonField& value, const std::string& key)
{
    // Any addParam, even with an absent value, creates params, so "params" is then sent as at
    // least {}.
    if (!params) {
        params = Json::object();
    }
    if (isPresent(value)) {
        (*params)[key] = value;
    }
    return *this;
}

Json GenericMessage::toDictionary() const
{
    Json dictionary = RPCMessage::toDictionary();
    dictionary[FIELD_METHOD] = method;
    if (params) {
        dictionary[FIELD_PARAMS] = *params;
    }
    return dictionary;
}

} // namespace vantrel
