#pragma once

#include <QString>
#include <QStringList>

#include <set>
#include <vector>

namespace vantrel::app {

/** One way to use a forward from the desktop: the address to copy, the page to open or the program to start. */
struct OpenAction {
    enum class Kind { copyAddress, openInBrowser, openTerminal };

    Kind kind;
    QString target;        ///< the address to copy, the URL to open, or the program to start
    QStringList arguments; ///< the program's arguments (openTerminal only)

    friend bool operator==(const OpenAction&, const OpenAction&) = default;
};

/** The remote ports whose service is a web page without the user saying so; 443 and 8443 speak TLS. */
inline const std::set<int> kWellKnownWebPorts{80, 443, 8080, 8443};
/** The remote port of a secure shell: such a forward opens a terminal that connects through it. */
inline constexpr int kSecureShellPort = 22;

/** "localhost:PORT", where local programs reach a forward. */
QString localAddress(int localPort);

/**
 * What the desktop offers for a forward of remotePort (the device's service) reached at localPort, the first
 * being what a double-click does: a web page opens in the browser (for the well-known web ports and those in
 * markedWebPorts), a secure shell in a terminal ("ssh -p PORT localhost" in x-terminal-emulator); the address
 * can always be copied. Nothing for a local port outside 1..65535.
 */
std::vector<OpenAction> openActionsFor(int remotePort, int localPort, const std::set<int>& markedWebPorts);

/** A port number from its decimal text; 0 for text that is no port. */
int portNumber(const QString& text);

} // namespace vantrel::app
