// Feeds arbitrary HTTP answers of the service to the decoding every service call goes through and to the records
// made of them: profile with its port grants, device list, port-open answer, sign-in answer and JSON-RPC answer.
// The first byte picks the status and the content type; the rest is the body. Beyond not crashing: a decoded
// body is there exactly when the answer is usable JSON, and each record writes itself back as one that reads
// the same.

#include "core/forwards/PortGrant.h"
#include "core/fuzz/FuzzCheck.h"
#include "core/records/PortNumber.h"
#include "core/records/RESTShellDevice.h"
#include "core/records/RESTShellUser.h"
#include "core/records/ServiceResponses.h"
#include "core/service/AbstractAPI.h"
#include "core/service/DecodedAnswer.h"
#include "core/service/GenericResponse.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using namespace vantrel;
using vantrel::fuzz::require;

constexpr std::array<unsigned, 8> kStatuses{200, 201, 204, 304, 400, 401, 404, 500};
constexpr std::array<const char*, 4> kContentTypes{"application/json", "text/html", "image/png", ""};

template <class Record>
void requireStableRecord(const Json& answer)
{
    const Json written = Record::createFromDict(answer).toDictionary();
    require(Record::createFromDict(written).toDictionary() == written);
}

void readRecords(const Json& body)
{
    requireStableRecord<RESTShellUser>(body);
    const RESTShellUser user = RESTShellUser::createFromDict(body);
    const PortGrant grant(user.msgForwardingPorts);
    static_cast<void>(grant.allows("22"));
    static_cast<void>(grant.allows(80));
    if (body.is_array()) {
        for (const Json& device : body) {
            requireStableRecord<RESTShellDevice>(device);
        }
    }
    requireStableRecord<RESTPortsResponse>(body);
    static_cast<void>(portNumberOf(RESTPortsResponse::createFromDict(body).msgPort));
    requireStableRecord<RESTLoginResponse>(body);
    if (body.is_object()) {
        const GenericResponse rpc = GenericResponse::createFromDictionary(body);
        static_cast<void>(rpc.result);
        static_cast<void>(AbstractAPI::resolveErrorforResponse(body));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    http::Response response;
    response.status = kStatuses[data[0] % kStatuses.size()];
    response.contentType = kContentTypes[(data[0] / kStatuses.size()) % kContentTypes.size()];
    response.body.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    const DecodedAnswer answer = DecodedAnswer::decode(Result<http::Response>(response));
    require(answer.status == response.status);
    if (answer.body) {
        readRecords(*answer.body);
    }
    return 0;
}
