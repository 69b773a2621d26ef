/*
 * Reads the daemon's status answer, a JSON object keyed by forward key, and turns it into row
 * text, a warning flag and a panel summary. stateOf finds one forward's state object, and member
 * reads its string fields. The outage notes come from the times that outageTimes extracts. No
 * answer at all means unknown; an answer without the key means the daemon does not run that
 * forward.
 */
#include "app/forwards/LiveState.h"

#include "app/shell/Texts.h"

#include "core/forwards/OutageText.h"

#include <QStringList>

namespace vantrel::app {
namespace {

// Null when there is no answer, when the answer is no object, or when the key is absent or not an
// object. Callers treat all of these as "no state".
const Json* stateOf(const std::optional<Json>& status, const std::string& forwardKey)
{
    if (!status || !status->is_object()) {
        return nullptr;
    }
    const auto found = status->find(forwardKey);
    return found != status->end() && found->is_object() ? &*found : nullptr;
}

// Empty for an absent member or one that is not a string, so a member of another type never
// reaches get<std::string>.
QString member(const Json& state, const char* name)
{
    const auto found = state.find(name);
    return found != state.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

// What cannot be reached and since when; empty while all is well.
QString outageNotes(const OutageTimes& outage)
{
    QStringList notes;
    if (outage.service) {
        notes << text("crv_state_service_unreachable").arg(QString::fromStdString(*outage.service));
    }
    if (outage.relay) {
        notes << text("crv_state_relay_unreachable").arg(QString::fromStdString(*outage.relay));
    }
    return notes.join(QStringLiteral("; "));
}

// "Listening" and, while it lasts, what cannot be reached and since when.
QString withOutage(const QString& state, const OutageTimes& outage)
{
    const QString notes = outageNotes(outage);
    return notes.isEmpty() ? state : state + QStringLiteral(" (") + notes + QLatin1Char(')');
}

} // namespace

QString liveStateText(const std::optional<Json>& status, const std::string& forwardKey)
{
    if (!status) {
        return text("crv_state_unknown");
    }
    const Json* state = stateOf(status, forwardKey);
    if (!state) {
        return text("crv_state_not_running");
    }
    const QString name = member(*state, "state");
    const QString reason = member(*state, "reason");
    if (name == QLatin1String("listening")) {
        return withOutage(text("crv_state_listening"), outageTimes(*state));
    }
    if (name == QLatin1String("starting")) {
        return text("crv_state_starting");
    }
    if (name == QLatin1String("failed")) {
        return text("crv_state_failed").arg(reason);
    }
    if (name == QLatin1String("not allowed")) {
        return text("crv_state_not_allowed").arg(reason);
    }
    if (name == QLatin1String("no device")) {
        return text("crv_state_no_device");
    }
    // Any other state name shows as it stands, with its reason after a colon when there is one:
    // name "x" and reason "y" give "x: y".
    return reason.isEmpty() ? name : name + QStringLiteral(": ") + reason;
}

QString outageSummary(const std::optional<Json>& status)
{
    if (!status || !status->is_object()) {
        return {};
    }
    // Items are visited in the object's own order, so "first" means the first key, in that order,
    // whose state has any outage.
    for (const auto& [key, state] : status->items()) {
        const QString notes = outageNotes(outageTimes(state));
        if (!notes.isEmpty()) {
            return notes;
        }
    }
    return {};
}

bool liveStateIsProblem(const std::optional<Json>& status, const std::string& forwardKey)
{
    const Json* state = stateOf(status, forwardKey);
    if (!state) {
        return status.has_value(); // the daemon answered without it: it does not serve the forward
    }
    const QString name = member(*state, "state");
    // Listening or starting is fine only while no outage time is set. Every other name is a
    // problem, including the empty name of a state without a string "state" member.
    return (name != QLatin1String("listening") && name != QLatin1String("starting")) || outageTimes(*state).any();
}

} // namespace vantrel::app
