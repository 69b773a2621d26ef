/*
 * Derives a forward's desktop actions from its port numbers alone. The order is browser for web
 * ports, then terminal for the secure shell port, then copy-address every time, so the first
 * action is the preferred one.
 */
#include "app/forwards/OpenActions.h"

namespace vantrel::app {
namespace {

constexpr int kHighestPort = 65535;

bool speaksTls(int remotePort)
{
    return remotePort == 443 || remotePort == 8443;
}

} // namespace

QString localAddress(int localPort)
{
    return QStringLiteral("localhost:%1").arg(localPort);
}

std::vector<OpenAction> openActionsFor(int remotePort, int localPort, const std::set<int>& markedWebPorts)
{
    // An invalid local port, including the 0 that portNumber gives for bad text, yields no actions
    // at all, not even copy.
    if (localPort < 1 || localPort > kHighestPort) {
        return {};
    }
    std::vector<OpenAction> actions;
    if (kWellKnownWebPorts.contains(remotePort) || markedWebPorts.contains(remotePort)) {
        const QString scheme = speaksTls(remotePort) ? QStringLiteral("https") : QStringLiteral("http");
        const QString url = scheme + QStringLiteral("://") + localAddress(localPort) + QLatin1Char('/');
        actions.push_back({OpenAction::Kind::openInBrowser, url, {}});
    }
    if (remotePort == kSecureShellPort) {
        actions.push_back({OpenAction::Kind::openTerminal, QStringLiteral("x-terminal-emulator"),
                           {QStringLiteral("-e"), QStringLiteral("ssh"), QStringLiteral("-p"),
                            QString::number(localPort), QStringLiteral("localhost")}});
    }
    actions.push_back({OpenAction::Kind::copyAddress, localAddress(localPort), {}});
    return actions;
}

int portNumber(const QString& text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    // " 8080 " gives 8080 because spaces are trimmed first. "70000", "0" and "abc" all give 0.
    return ok && port >= 1 && port <= kHighestPort ? port : 0;
}

} // namespace vantrel::app
