/*
 * Produces the "VALUE<TAB>DESCRIPTION" lines that shell completion asks for, using only the stored
 * forwards and the remembered device listing. runCompletionCandidates reads the forwards once into
 * rows ordered by local port and passes them to the printer for the kind requested. The devices
 * printer also draws on KnownDevices, and it prints nothing unless a sign-in token is stored.
 */
#include "ctl/CompletionCandidates.h"

#include "ctl/ForwardRows.h"
#include "ctl/KnownDevices.h"

#include "core/store/SecureStorage.h"

#include <fmt/format.h>

#include <map>
#include <ostream>

namespace vantrel::ctl {
namespace {

// Each forward gives its ID line, and when it has a local port it gives a second line offering
// that port, because forward rm accepts either. For example, ID k1 with local port 8022 to port 22
// of S1 prints "k1\tlocal port 8022 to S1:22" and "8022\tforward k1 to S1:22".
void printForwards(CtlContext& context, const std::vector<Json>& rows)
{
    for (const Json& row : rows) {
        const std::string local = row["local_port"];
        const std::string target = fmt::format("{}:{}", row["serial"].get<std::string>(),
                                               row["remote_port"].get<std::string>());
        context.out() << row["id"].get<std::string>() << "\tlocal port " << local << " to " << target << '\n';
        if (!local.empty()) {
            context.out() << local << "\tforward " << row["id"].get<std::string>() << " to " << target << '\n';
        }
    }
}

void printDevices(CtlContext& context, const std::vector<Json>& rows)
{
    if (!textOf(context.storage().getConfig().stnAuthToken)) {
        return; // the serials of an account nobody here is signed in to are nobody's business
    }
    // std::map prints the serials in sorted order, and emplace keeps the first name inserted, so a
    // name from the last device listing wins over the one stored with a forward.
    std::map<std::string, std::string> names; // serial -> name, in order, each once
    for (const KnownDevice& device : KnownDevices().recall()) {
        names.emplace(device.serial, device.name);
    }
    for (const Json& row : rows) {
        // Forwards stored without a serial add no candidate.
        if (!row["serial"].get<std::string>().empty()) {
            names.emplace(row["serial"], row["device"]);
        }
    }
    for (const auto& [serial, name] : names) {
        context.out() << serial << '\t' << name << '\n';
    }
}

} // namespace

int runCompletionCandidates(CtlContext& context, std::string_view kind)
{
    const std::vector<Json> rows = forwardRows(context.storage().getData());
    if (kind == "forwards") {
        printForwards(context, rows);
    } else if (kind == "devices") {
        printDevices(context, rows);
    } else {
        context.fail(fmt::format("vantrelctl: nothing to complete for '{}'", kind));
        return kBadUsage;
    }
    return kSuccess;
}

} // namespace vantrel::ctl
