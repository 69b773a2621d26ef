#include "core/service/Url.h"

#include "core/service/NetworkError.h"

#include <boost/asio/ip/address.hpp>
#include <boost/url/parse.hpp>

#include <algorithm>
#include <cctype>

namespace vantrel {
namespace {

std::uint16_t defaultPort(const std::string& scheme)
{
    // Every scheme other than https and wss falls to 80, so "ftp" also gets 80.
    return scheme == "https" || scheme == "wss" ? 443 : 80;
}

} // namespace

bool ParsedUrl::hostIsAddress() const
{
    boost::system::error_code error;
    boost::asio::ip::make_address(host, error);
    return !error;
}

std::string ParsedUrl::hostHeader() const
{
    // A colon can only appear in an IPv6 host, because parseUrl strips the brackets; names and
    // IPv4 addresses have none.
    const bool ipv6 = host.find(':') != std::string::npos;
    std::string text = ipv6 ? "[" + host + "]" : host;
    if (explicitPort) {
        text += ":" + std::to_string(port);
    }
    return text;
}

std::string ParsedUrl::origin() const
{
    std::string name = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme + "://" + name + ":" + std::to_string(port);
}

bool ParsedUrl::pathHasDotSegments() const
{
    const std::string_view path = std::string_view(target).substr(0, target.find_first_of("?#"));
    std::size_t start = 0;
    // The test is <= so that the empty segment after a trailing slash is checked too; "/a/%2E%2e"
    // splits into "", "a" and "%2e%2e" after lowercasing, and the last one matches.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        std::string segment(path.substr(start, end - start));
        std::transform(segment.begin(), segment.end(), segment.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (segment == "." || segment == ".." || segment == "%2e" || segment == "%2e%2e" || segment == ".%2e"
            || segment == "%2e.") {
            return true;
        }
        start = end + 1;
    }
    return false;
}

Result<ParsedUrl> parseUrl(std::string_view url)
{
    const auto parsed = boost::urls::parse_absolute_uri(url);
    if (!parsed || !parsed->has_authority() || parsed->host().empty()) {
        return networkError(NetworkError::kBadUrl, "The address is not valid: " + std::string(url));
    }
    ParsedUrl result;
    result.scheme = parsed->scheme();
    std::transform(result.scheme.begin(), result.scheme.end(), result.scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    result.host = parsed->host_type() == boost::urls::host_type::ipv6 ? std::string(parsed->encoded_host_address())
                                                                      : std::string(parsed->host());
    result.explicitPort = parsed->has_port();
    if (result.explicitPort) {
        const auto port = parsed->port_number();
        // A port that reads as 0 is refused rather than replaced by the scheme default.
        if (port == 0) {
            return networkError(NetworkError::kBadUrl, "The address has no usable port: " + std::string(url));
        }
        result.port = port;
    } else {
        result.port = defaultPort(result.scheme);
    }
    // The fragment is never copied into the target.
    result.target = std::string(parsed->encoded_path());
    if (result.target.empty()) {
        result.target = "/";
    }
    if (parsed->has_query()) {
        result.target += "?" + std::string(parsed->encoded_query());
    }
    return result;
}

} // namespace vantrel
