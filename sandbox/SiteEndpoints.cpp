/*
 * Serves the hosts around the API from the shared fixture and traffic log. handle dispatches by
 * path prefix: analytics uploads (POST only) are checked first, and every other path must be GET
 * or HEAD and goes to the app versions file or the release site. Release answers are built anew on
 * each request from the fixture, and accepted analytics batches go to the traffic log.
 */
#include "sandbox/SiteEndpoints.h"

#include "sandbox/ServiceState.h"

#include <fmt/format.h>

#include <algorithm>

namespace vantrel::sandbox {

namespace http = boost::beast::http;

namespace {

bool startsWith(std::string_view text, std::string_view prefix)
{
    // substr clamps the count to the text's length, so a text shorter than the prefix compares
    // unequal instead of throwing.
    return text.substr(0, prefix.size()) == prefix;
}

HttpResponse analyticsError(HttpStatus status, std::string_view code, std::string_view message)
{
    return jsonResponse(status, Json {{"error_code", code}, {"message", message}});
}

} // namespace

SiteEndpoints::SiteEndpoints(ServiceState& state)
    : m_state(state)
{
}

void SiteEndpoints::handle(const HttpRequest& request, std::string_view path, Responder respond)
{
    // Checked before the method filter, so a non-POST upload gets its own 405 message rather than
    // the GET-only one.
    if (startsWith(path, paths::kAnalytics)) {
        respond(request.method() == http::verb::post
                    ? analytics(request, path.substr(paths::kAnalytics.size()))
                    : detailResponse(HttpStatus::method_not_allowed, "Events are uploaded with POST."));
        return;
    }
    if (request.method() != http::verb::get && request.method() != http::verb::head) {
        respond(detailResponse(HttpStatus::method_not_allowed, "Only GET is served here."));
        return;
    }
    if (path == std::string(paths::kWeb) + "static/files/app_versions.json") {
        respond(jsonResponse(HttpStatus::ok, m_state.fixture.release.appVersions));
    } else if (startsWith(path, paths::kRelease)) {
        respond(release(path.substr(paths::kRelease.size())));
    } else {
        respond(detailResponse(HttpStatus::not_found, "Not found."));
    }
}

HttpResponse SiteEndpoints::release(std::string_view path) const
{
    const FixtureRelease& published = m_state.fixture.release;
    // Paths outside the one repository get the same plain-text 404 as unknown files inside it.
    if (!startsWith(path, kReleaseRepository)) {
        return bytesResponse(HttpStatus::not_found, "Not Found", "text/plain; charset=utf-8");
    }
    path.remove_prefix(kReleaseRepository.size());
    if (path == "master/latest.txt") {
        return bytesResponse(HttpStatus::ok, published.version, "text/plain; charset=utf-8");
    }
    // Version 1.2.3 gives vantrel_1.2.3_amd64.deb; the page at releases/tag/1.2.3 links
    // ../download/1.2.3/ with that name, which resolves to the download path matched below.
    const std::string packageName = fmt::format("vantrel_{}_amd64.deb", published.version);
    if (path == "releases/tag/" + published.version) {
        // The release page offers the package, as the channel's real pages do.
        const std::string page = fmt::format("<html><body><h1>Vantrel {0}</h1><a href=\"../download/{0}/{1}\">{1}"
                                             "</a></body></html>",
                                             published.version, packageName);
        return bytesResponse(HttpStatus::ok, page, "text/html; charset=utf-8");
    }
    if (path == fmt::format("releases/download/{}/{}", published.version, packageName)) {
        // The body is packageSize bytes cycling through 0 to 250, so a client can check length and
        // content; a size of 0 gives an empty body.
        std::string package(published.packageSize, '\0');
        for (std::size_t i = 0; i < package.size(); ++i) {
            package[i] = static_cast<char>(i % 251);
        }
        return bytesResponse(HttpStatus::ok, std::move(package), "application/octet-stream");
    }
    return bytesResponse(HttpStatus::not_found, "Not Found", "text/plain; charset=utf-8");
}

HttpResponse SiteEndpoints::analytics(const HttpRequest& request, std::string_view path)
{
    // path: "<project id>/events"
    const auto slash = path.find('/');
    const std::string_view project = path.substr(0, slash);
    // Needs a non-empty project id and then exactly "/events": "p1/events" passes, while "p1",
    // "/events" and "p1/events/x" are 404s.
    if (slash == std::string_view::npos || path.substr(slash) != "/events" || project.empty()) {
        return analyticsError(HttpStatus::not_found, "ResourceNotFoundError", "Unknown analytics resource.");
    }
    const std::string key(request[http::field::authorization]);
    // Any non-empty Authorization value is accepted; it is only recorded with the batch.
    if (key.empty()) {
        return analyticsError(HttpStatus::unauthorized, "InvalidApiKeyError", "An API key is required.");
    }
    const auto body = parseJson(request.body());
    // Unparsable JSON fails here too; an empty object or empty lists still pass.
    const bool wellFormed = body && body->is_object() && std::all_of(body->begin(), body->end(), [](const Json& list) {
                                return list.is_array() && std::all_of(list.begin(), list.end(), [](const Json& e) {
                                           return e.is_object();
                                       });
                            });
    if (!wellFormed) {
        return analyticsError(HttpStatus::bad_request, "InvalidEventError",
                              "The body must map collection names to lists of event objects.");
    }
    // Each collection gets one {"success": true} per event, so {"a":[{},{}]} answers with two of
    // them.
    Json answer = Json::object();
    for (const auto& [collection, events] : body->items()) {
        answer[collection] = Json::array();
        for (std::size_t i = 0; i < events.size(); ++i) {
            answer[collection].push_back({{"success", true}});
        }
    }
    // Recorded only after validation, so rejected uploads never appear among the batches.
    m_state.traffic.addAnalyticsBatch(Json {{"project", project}, {"key", key}, {"events", *body}});
    return jsonResponse(HttpStatus::ok, answer);
}

} // namespace vantrel::sandbox
