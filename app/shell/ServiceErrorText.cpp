#include "app/shell/ServiceErrorText.h"

#include "app/shell/Texts.h"

#include "core/base/LocalizedText.h"
#include "core/service/NetworkError.h"

namespace vantrel::app {
namespace {

// The headline for a failure of the network or the connection; empty for one that has none of its own.
QString networkHeadline(std::int64_t code)
{
    switch (code) {
    case NetworkError::kNotConnectedToInternet:
        return text("crv_error_offline");
    case NetworkError::kTimedOut:
        return text("crv_error_timed_out");
    case NetworkError::kCannotFindHost:
    case NetworkError::kCannotConnectToHost:
    case NetworkError::kConnectionLost:
        return text("crv_error_unreachable");
    case NetworkError::kSecureConnectionFailed:
    case NetworkError::kServerCertificateUntrusted:
        return text("crv_error_insecure");
    case NetworkError::kBadServerResponse:
    case NetworkError::kCannotDecodeContent:
    case NetworkError::kResponseTooLarge:
        return text("crv_error_unreadable_answer");
    default:
        return {};
    }
}

} // namespace

QString serviceErrorText(const Error& error)
{
    const QString detail = QString::fromStdString(error.description);
    if (error.description == localizedText("crv_core_no_connection")) {
        return text("crv_error_offline"); // the whole of it: there is no detail to add
    }
    const QString headline = error.domain == kNetworkErrorDomain ? networkHeadline(error.code) : QString();
    return headline.isEmpty() ? detail : text("crv_error_with_detail").arg(headline, detail);
}

} // namespace vantrel::app
