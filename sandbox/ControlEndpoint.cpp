/*
 * Routes sandbox control requests by path to the shared ServiceState. Faults are added, cleared or
 * listed, open connections are frozen, an account's forwarding ports are replaced, and recorded
 * traffic and counters are read. Every branch answers exactly once through respond, with JSON.
 */
#include "sandbox/ControlEndpoint.h"

#include "sandbox/ServiceState.h"

#include <vector>

namespace vantrel::sandbox {

namespace http = boost::beast::http;

ControlEndpoint::ControlEndpoint(ServiceState& state)
    : m_state(state)
{
}

void ControlEndpoint::handle(const HttpRequest& request, std::string_view path, Responder respond)
{
    const auto method = request.method();
    // Only one trailing slash is removed, so "faults/" matches "faults" but "faults//" does not.
    if (!path.empty() && path.back() == '/') {
        path.remove_suffix(1);
    }
    if (path == "faults") {
        if (method == http::verb::post) {
            respond(addFaults(request));
        } else if (method == http::verb::delete_) {
            m_state.clearFaults();
            respond(jsonResponse(HttpStatus::ok, Json {{"faults", Json::array()}}));
        } else {
            // Any method other than POST or DELETE lists the current faults.
            respond(jsonResponse(HttpStatus::ok, Json {{"faults", m_state.faults.toJson()}}));
        }
        return;
    }
    if (path == "freeze") {
        if (method == http::verb::post) {
            respond(jsonResponse(HttpStatus::ok, Json {{"frozen", m_state.freezeOpenConnections()}}));
        } else {
            // Any method other than POST only reports the connections held, without freezing
            // anything.
            respond(jsonResponse(HttpStatus::ok, Json {{"held", m_state.connections.heldByClients()}}));
        }
        return;
    }
    constexpr std::string_view kAccounts = "accounts/";
    constexpr std::string_view kPorts = "/ports";
    if (path.substr(0, kAccounts.size()) == kAccounts && path.size() > kAccounts.size() + kPorts.size()
        && path.substr(path.size() - kPorts.size()) == kPorts && method == http::verb::put) {
        respond(setPorts(request, path.substr(kAccounts.size(), path.size() - kAccounts.size() - kPorts.size())));
        return;
    }
    // Every route past this point only reads, so any method but GET is refused.
    if (method != http::verb::get) {
        respond(detailResponse(HttpStatus::method_not_allowed, "Not allowed on this control."));
    } else if (path == "analytics") {
        respond(jsonResponse(HttpStatus::ok, Json {{"batches", m_state.traffic.analyticsBatches()}}));
    } else if (path == "relay") {
        respond(jsonResponse(HttpStatus::ok, m_state.relays.counters().toJson()));
    } else if (path == "builtins") {
        Json builtins = Json::object();
        for (const auto& [name, service] : m_state.builtins) {
            builtins[name] = service->counters().toJson();
        }
        respond(jsonResponse(HttpStatus::ok, builtins));
    } else if (path == "requests") {
        Json requests = Json::array();
        for (const RecordedRequest& recorded : m_state.traffic.requests()) {
            requests.push_back(recorded.toJson());
        }
        respond(jsonResponse(HttpStatus::ok, Json {{"requests", requests}}));
    } else {
        respond(detailResponse(HttpStatus::not_found, "Not found."));
    }
}

HttpResponse ControlEndpoint::addFaults(const HttpRequest& request)
{
    const auto body = parseJson(request.body());
    if (!body) {
        return detailResponse(HttpStatus::bad_request, "The body must be a fault object or a list of them.");
    }
    // A single fault object is treated as a one-entry list.
    const Json list = body->is_array() ? *body : Json::array({*body});
    std::vector<Fault> faults;
    // Every entry is parsed before any is added, so one bad entry rejects the whole request and
    // leaves the faults unchanged.
    for (const Json& entry : list) {
        auto fault = Fault::fromJson(entry);
        if (!fault) {
            return detailResponse(HttpStatus::bad_request, fault.error().description);
        }
        faults.push_back(std::move(fault).value());
    }
    for (Fault& fault : faults) {
        m_state.addFault(std::move(fault));
    }
    // The answer lists all faults now in force, not only the new ones.
    return jsonResponse(HttpStatus::created, Json {{"faults", m_state.faults.toJson()}});
}

HttpResponse ControlEndpoint::setPorts(const HttpRequest& request, std::string_view email)
{
    const auto body = parseJson(request.body());
    if (!body || !body->is_object() || !body->contains("ports")) {
        return detailResponse(HttpStatus::bad_request, "The body must be {\"ports\": [port, ...] or null}.");
    }
    // setForwardingPorts alone decides whether the account exists and whether the ports value is
    // acceptable; it reports only failure, so the message names both causes.
    if (!m_state.accounts.setForwardingPorts(std::string(email), (*body)["ports"])) {
        return detailResponse(HttpStatus::bad_request, "Unknown account, or \"ports\" is not a list of integers.");
    }
    // On success the answer is the account's profile after the change.
    return jsonResponse(HttpStatus::ok, m_state.accounts.profile(std::string(email)));
}

} // namespace vantrel::sandbox
