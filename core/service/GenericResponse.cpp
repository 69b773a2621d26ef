/*
 * Reads a JSON-RPC answer into a GenericResponse: the envelope through RPCMessage, then the
 * "result" member; error and notModified keep their defaults.
 */
#include "core/service/GenericResponse.h"

#include "core/records/CRUDHelper.h"

namespace vantrel {

GenericResponse GenericResponse::createFromDictionary(const Json& dictionary)
{
    GenericResponse response;
    response.fillFromDictionary(dictionary);
    return response;
}

void GenericResponse::fillFromDictionary(const Json& dictionary)
{
    RPCMessage::fillFromDictionary(dictionary);
    result = CRUDHelper::getValueForKey(FIELD_RESULT, dictionary);
}

} // namespace vantrel
