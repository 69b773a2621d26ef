/*
 * Builds one status document from the stored settings, the stored forwards and the daemon's live
 * answer, then prints it as JSON or as a coloured table. runStatus does this once with the link's
 * full answer timeout. runWatch repeats it every second with a shorter patience until SIGINT or
 * SIGTERM sets a flag it shares with the signal handler. Both commands print the same merged rows,
 * so the JSON output of status and watch has one shape.
 */
#include "ctl/StatusCommand.h"

#include "ctl/ForwardRows.h"
#include "ctl/TextTable.h"

#include "core/forwards/OutageText.h"
#include "core/store/SecureStorage.h"

#include "platform/Terminal.h"

#include <boost/asio/signal_set.hpp>

#include <fmt/format.h>

#include <csignal>
#include <ostream>

namespace vantrel::ctl {
namespace {

constexpr std::chrono::seconds kWatchInterval{1};
// This is shorter than the interval, so a slow daemon still leaves part of each one-second round
// for the event loop.
constexpr std::chrono::milliseconds kWatchPatience{800};

/** {"daemon_running", "user", "forwards": [row + the daemon's live state]}. */
Json statusDocument(CtlContext& context, DaemonLink& daemon, std::chrono::milliseconds patience)
{
    // An empty result means the daemon did not answer within patience. Every row then reads
    // "unknown". When it does answer, rows it does not report read "not running", and rows it does
    // report take its members over the stored ones.
    const auto live = daemon.status(patience);
    const SettingsMessage settings = context.storage().getConfig();
    // Only the token's presence counts here. Without both a token and a stored user, user stays
    // null, which printStatus shows as "nobody".
    const bool signedIn = textOf(settings.stnAuthToken).has_value();
    Json user;
    if (signedIn && settings.stnUser) {
        user = {{"email", textOf(settings.stnUser->msgEmail).value_or("")},
                {"name", textOf(settings.stnUser->msgName).value_or("")}};
    }
    Json forwards = Json::array();
    for (Json row : forwardRows(context.storage().getData())) {
        const std::string key = row["id"];
        if (!live) {
            row["state"] = "unknown";
        } else if (live->contains(key)) {
            // update overwrites same-named members, so the daemon's live values win over the
            // stored row's.
            row.update((*live)[key]);
        } else {
            row["state"] = "not running";
        }
        forwards.push_back(std::move(row));
    }
    return {{"daemon_running", live.has_value()}, {"user", user}, {"forwards", forwards}};
}

/** How a forward's state reads at a glance: serving, on its way, failing, or not known here. */
Tone toneOfState(const std::string& state)
{
    if (state == "listening") {
        return Tone::Good;
    }
    if (state == "starting") {
        return Tone::Pending;
    }
    if (state == "unknown" || state == "not running") {
        return Tone::Quiet;
    }
    // Every state not named above falls here, including states this code does not list.
    return Tone::Bad; // failed, not allowed, no device
}

std::string stateCell(const Json& row, const Painter& painter)
{
    const std::string state = row.value("state", "");
    const std::string reason = row.value("reason", "");
    // For example, state "failed" with reason "address in use" becomes "failed: address in use",
    // painted in the Bad tone.
    const std::string cell = painter.paint(reason.empty() ? state : state + ": " + reason, toneOfState(state));
    const auto outage = outageText(row);
    // When outageText has something to say, it is appended in parentheses in the Pending tone.
    return outage ? cell + " " + painter.paint("(" + *outage + ")", Tone::Pending) : cell;
}

void printStatus(std::ostream& out, const Painter& painter, const Json& status, bool withRates)
{
    const bool running = status["daemon_running"].get<bool>();
    out << "VantrelDaemon: " << painter.paint(running ? "running" : "not answering", running ? Tone::Good : Tone::Bad)
        << '\n';
    const Json& user = status["user"];
    out << "Signed in as:  "
        << (user.is_object() ? fmt::format("{} ({})", user.value("email", ""), user.value("name", "")) : "nobody")
        << "\n\n";
    // With no forwards, nothing is printed after the two header lines: no table and no errors.
    if (status["forwards"].empty()) {
        out << "No forwards.\n";
        return;
    }
    std::vector<std::string> header = {"ID", "SERIAL", "REMOTE", "LOCAL", "STATE", "OPEN", "TOTAL", "TO DEVICE", "FROM DEVICE"};
    // Only watch asks for rates, because they change from sample to sample.
    if (withRates) {
        header.insert(header.end(), {"RATE TO", "RATE FROM"});
    }
    TextTable table(header);
    for (const Json& row : status["forwards"]) {
        // Counters the row lacks, such as those missing when the daemon did not answer, print as
        // 0.
        const auto count = [&](const char* member) { return std::to_string(row.value(member, std::uint64_t{0})); };
        const auto bytes = [&](const char* member) { return byteSize(row.value(member, std::uint64_t{0})); };
        std::vector<std::string> cells = {row["id"], row["serial"], row["remote_port"], row["local_port"],
                                          stateCell(row, painter), count("open_connections"), count("connections"),
                                          bytes("bytes_to_device"), bytes("bytes_from_device")};
        if (withRates) {
            cells.push_back(bytes("rate_to_device") + "/s");
            cells.push_back(bytes("rate_from_device") + "/s");
        }
        table.addRow(std::move(cells));
    }
    table.print(out);
    // Last errors are printed below the table so that their long text does not widen any column.
    for (const Json& row : status["forwards"]) {
        if (row.contains("last_error")) {
            out << fmt::format("\nLast error of {} at {}: {}", row["id"].get<std::string>(),
                               row["last_error"].value("at", ""),
                               painter.paint(row["last_error"].value("text", ""), Tone::Bad));
        }
    }
    out << '\n';
}

} // namespace

int runStatus(CtlContext& context, DaemonLink& daemon)
{
    const Json status = statusDocument(context, daemon, DaemonLink::kAnswerTimeout);
    if (context.json()) {
        context.out() << status.dump(2) << '\n';
    } else {
        printStatus(context.out(), context.painter(), status, false);
    }
    // The document has already been printed at this point, so a script still gets the stored
    // forwards. Only the exit code reports that the daemon did not answer.
    if (!status["daemon_running"].get<bool>()) {
        return context.fail("VantrelDaemon does not answer; the forwards' live state is unknown.");
    }
    return kSuccess;
}

int runWatch(CtlContext& context, DaemonLink& daemon, boost::asio::io_context& loop)
{
    // Shared with the signal handler, which also runs (aborted) after this function has returned.
    const auto interrupted = std::make_shared<bool>(false);
    boost::asio::signal_set stopSignals(loop, SIGINT, SIGTERM);
    // Cancelling at the end delivers an aborted error to this handler. Because of that, the flag
    // is set only by a real signal, and a late handler never touches it.
    stopSignals.async_wait([interrupted](const boost::system::error_code& error, int) { *interrupted = !error; });
    // Clearing the screen only makes sense on a terminal. Piped text output gets each round
    // separated by a blank line instead.
    const bool redraw = !context.json() && platform::standardOutputIsTerminal();
    while (!*interrupted) {
        // The deadline is fixed before the daemon is asked. A round therefore lasts one interval
        // in all: for example, an 800 ms wait leaves about 200 ms for runUntil.
        const auto next = std::chrono::steady_clock::now() + kWatchInterval;
        const Json status = statusDocument(context, daemon, kWatchPatience);
        if (context.json()) {
            context.out() << status.dump() << std::endl; // one document per line
        } else {
            // These are the ANSI escapes that move the cursor home and clear the screen.
            context.out() << (redraw ? "\x1b[H\x1b[2J" : "\n") << fmt::format("Every {}s; Ctrl-C ends.\n\n",
                                                                               kWatchInterval.count());
            printStatus(context.out(), context.painter(), status, true);
            context.out().flush();
        }
        // Running the loop here is what lets the signal handler run, so an interrupt ends the wait
        // early.
        context.runUntil([&] { return *interrupted || std::chrono::steady_clock::now() >= next; },
                         std::chrono::duration_cast<std::chrono::milliseconds>(kWatchInterval));
    }
    // Cancels the pending wait so the signal set stops listening before it is destroyed.
    stopSignals.cancel();
    return kSuccess;
}

} // namespace vantrel::ctl
