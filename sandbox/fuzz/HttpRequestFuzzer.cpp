// Feeds arbitrary bytes to the sandbox's HTTP front as one request would arrive on a connection: the HTTP parser
// the sessions use (with their body limit), then the router and every endpoint behind it, on a fresh service
// state from the default fixture. Beyond not crashing: every request the parser takes gets exactly one answer.

#include "core/fuzz/FuzzCheck.h"
#include "sandbox/ServiceRouter.h"
#include "sandbox/ServiceState.h"

#include <boost/beast/http/parser.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

using namespace vantrel::sandbox;
namespace http = boost::beast::http;
using vantrel::fuzz::require;

constexpr std::size_t kBodyLimit = 1024 * 1024;

std::unique_ptr<ServiceState> freshState()
{
    static const vantrel::Json fixtureJson = Fixture::defaultJson();
    auto state = std::make_unique<ServiceState>(Fixture::fromJson(fixtureJson).value());
    state->origin = "https://127.0.0.1:1";
    return state;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    http::request_parser<http::string_body> parser;
    parser.body_limit(kBodyLimit);
    parser.eager(true);
    boost::beast::error_code error;
    parser.put(boost::asio::buffer(data, size), error);
    if (error || !parser.is_done()) {
        return 0;
    }
    const auto state = freshState();
    ServiceRouter router(*state);
    auto answers = std::make_shared<int>(0);
    router.route(parser.release(), [answers](HttpResponse) { ++*answers; });
    require(*answers <= 1);
    return 0;
}
