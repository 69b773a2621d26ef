/*
 * Reads and writes the JSON-RPC envelope of RPCMessage. fromDictionary starts from a default
 * record and overwrites all four members from the dictionary. toDictionary writes back the members
 * that are present.
 */
#include "core/service/RPCMessage.h"

#include "core/records/CRUDHelper.h"

namespace vantrel {

RPCMessage RPCMessage::fromDictionary(const Json& dictionary)
{
    RPCMessage message;
    message.fillFromDictionary(dictionary);
    return message;
}

void RPCMessage::fillFromDictionary(const Json& dictionary)
{
    cacheToken = CRUDHelper::getValueForKey(FIELD_CACHE_TOKEN, dictionary);
    callId = CRUDHelper::getValueForKey(FIELD_ID, dictionary);
    rpcVersion = CRUDHelper::getValueForKey(FIELD_RPC_VERIOS, dictionary);
    // A missing "cached" member reads as false, so an ordinary answer is never taken for a
    // revalidated cached one.
    cached = boolValueOf(CRUDHelper::getValueForKey(FIELD_CACHED, dictionary));
}

Json RPCMessage::toDictionary() const
{
    Json dictionary = Json::object();
    CRUDHelper::putObject(cacheToken, FIELD_CACHE_TOKEN, dictionary);
    CRUDHelper::putObject(callId, FIELD_ID, dictionary);
    CRUDHelper::putObject(rpcVersion, FIELD_RPC_VERIOS, dictionary);
    // Written every time, unlike the other three; prepareCleanRequestWithMessage erases it again
    // before a call is sent.
    dictionary[FIELD_CACHED] = cached;
    return dictionary;
}

} // namespace vantrel
