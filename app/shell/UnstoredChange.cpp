#include "app/shell/UnstoredChange.h"

#include "app/shell/Texts.h"

#include "platform/Environment.h"

namespace vantrel::app {
namespace {

/** The group whose members the installed bus policy lets talk to the daemon. */
constexpr const char* kDaemonGroup = "vantrel";

} // namespace

QString unstoredChangeText(const DaemonLink::StoreOutcome& outcome)
{
    if (outcome.refusal) {
        return text("crv_daemon_refused").arg(QString::fromStdString(*outcome.refusal));
    }
    // Where the group exists (an installed system), the bus drops the commands of anyone else without a word.
    if (!platform::runsAsRoot() && platform::holdsGroup(kDaemonGroup) == false) {
        return text("crv_daemon_not_allowed").arg(QString::fromLatin1(kDaemonGroup));
    }
    return text("crv_daemon_not_answering");
}

} // namespace vantrel::app
