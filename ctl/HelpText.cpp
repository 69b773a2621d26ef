/*
 * Holds the usage text that the dispatcher prints for --help.
 */
#include "ctl/HelpText.h"

namespace vantrel::ctl {

std::string_view helpText()
{
    // The raw string keeps the column layout as it is printed. Its commands match the dispatch
    // table except __complete, which is left out on purpose. Its exit status lines match kSuccess,
    // kFailure and kBadUsage. The option rules it states agree with the dispatcher: --device,
    // --remote, --local and --unrestricted appear only under forward add, and admin authentication
    // is listed for forward add, forward rm, export and import, the four commands that pass the
    // admin gate.
    return R"(vantrelctl [OPTIONS...] COMMAND ...

Control the Vantrel port forwards from a terminal: sign in to Corvane, list the
account's devices, add and remove forwards and watch their live state.
Changes go to VantrelDaemon, which stores them and runs the forwards; the tool
never writes the shared files itself.

Status Commands:
  status                   Show whether VantrelDaemon answers, who is signed
                           in, and each forward with its live state
  watch                    Show the status with the rates every second, until
                           interrupted (Ctrl-C)

Account Commands:
  login [EMAIL]            Sign in; asks for the e-mail when not given, the
                           password (not shown) and, for accounts that have
                           one, the second-factor code. Without a terminal they
                           are read from standard input, one per line
  logout                   Sign out here and at the service; the forwards
                           stop until the next sign-in

Device Commands:
  devices [SEARCH]         List the account's devices, Online or Offline;
                           SEARCH keeps those whose name or serial contains it

Forward Commands:
  forward list             List the stored forwards
  forward add --device SERIAL --remote PORT --local PORT [--unrestricted]
                           Forward local port PORT to port PORT of a device.
                           Without --unrestricted only programs of this
                           computer reach it; with it, other machines too
  forward rm ID|LOCAL-PORT Remove the forward with that ID or local port
  export FILE              Write the stored forwards to FILE
  import FILE              Replace every forward with those of FILE

Options:
  -h --help                Show this help
     --version             Show the version
     --json                Print listings and the status as JSON
     --color=WHEN          Colour the status and listings: auto (on a
                           terminal, unless NO_COLOR is set), always, never
  -v --verbose             Show the log lines of the service and the channel
                           on standard error

forward add, forward rm, export and import need an admin: other users are
asked to authenticate as one (polkit; in the terminal where no desktop agent
runs).

Exit status:
  0 on success, 1 when the action was refused or failed (one line on standard
  error says why), 2 on bad usage.

Environment:
  NO_COLOR set to anything turns colour off unless --color=always asks for it.
  VANTREL_SERVICE_URL, VANTREL_BUS_ADDRESS, VANTREL_CACHE_DIR,
  VANTREL_CONFIG_DIR and the other VANTREL_* variables of VantrelDaemon replace
  the compiled-in service, message bus and folders.

Examples:
  vantrelctl login alice@example.com
  vantrelctl devices gateway
  vantrelctl forward add --device CRV-0001 --remote 22 --local 8022
  vantrelctl watch
)";
}

} // namespace vantrel::ctl
