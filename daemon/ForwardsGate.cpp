/*
 * Decides whether a proposed forwards table may replace the accepted one and keeps the accepted
 * table both in memory and in an owner-only file. load() prefers that file and falls back to the
 * stored table. decide() accepts at once when the change needs no admin or comes from root.
 * Otherwise it asks the sender authority and hands the answer back on the main queue.
 */
#include "daemon/ForwardsGate.h"

#include "core/dispatch/MainQueue.h"
#include "core/forwards/ForwardsChangeRules.h"
#include "core/store/SecureStorage.h"

#include "platform/AtomicFile.h"
#include "platform/Log.h"

namespace vantrel {
namespace {

constexpr mode_t kAcceptedCopyMode = 0600;

std::string refusalFor(platform::AuthorizationStatus status, const std::string& why)
{
    switch (status) {
    case platform::AuthorizationStatus::Dismissed:
    case platform::AuthorizationStatus::AuthenticationRequired:
        return "an admin has to confirm this change (" + why + "), and nobody did";
    case platform::AuthorizationStatus::Failed:
        return "an admin has to confirm this change (" + why + "), and polkit could not be asked";
    default:
        return "only an admin may make this change: " + why;
    }
}

} // namespace

ForwardsGate::ForwardsGate(std::filesystem::path acceptedCopy, std::unique_ptr<platform::SenderAuthority> authority)
    : m_acceptedCopy(std::move(acceptedCopy))
    , m_authority(std::move(authority))
{
}

void ForwardsGate::load(const Json& stored)
{
    std::string copy;
    // A read error or text that does not parse leaves kept empty, and so does a value that is not
    // an object (checked below), in which case stored is taken and written as the copy.
    const std::optional<Json> kept = platform::readWholeFile(m_acceptedCopy, copy) ? std::nullopt : parseJson(copy);
    if (kept && kept->is_object()) {
        m_accepted = *kept;
        return;
    }
    accept(stored);
}

void ForwardsGate::accept(const Json& table)
{
    m_accepted = table;
    std::error_code ignored; // the write below reports a missing folder
    std::filesystem::create_directories(m_acceptedCopy.parent_path(), ignored);
    // When the write fails, the table is still accepted in memory; only the copy on disk is stale,
    // and the failure is logged.
    if (const auto error = platform::writeFileAtomically(m_acceptedCopy, toCompactJson(table), kAcceptedCopyMode)) {
        logFormat("could not keep the accepted forwards in {}: {}", m_acceptedCopy.string(), error.message());
    }
}

void ForwardsGate::decide(const Json& proposed, const platform::SignalSender& sender, Decision decide)
{
    const std::optional<std::string> why = whyChangeNeedsAdmin(m_accepted, proposed);
    // Uid 0 is root, which may make any change without being asked.
    if (!why || sender.uid == 0u) {
        decide(std::nullopt);
        return;
    }
    m_authority->checkSender(sender.uniqueName, SecureStorage::kManageForwardsAction,
                             [decide, why = *why](platform::AuthorizationStatus status) {
                                 std::optional<std::string> refusal;
                                 if (status != platform::AuthorizationStatus::Granted) {
                                     refusal = refusalFor(status, why);
                                 }
                                 // The answer may arrive on another thread, so the decision is
                                 // posted to the main queue, where the gate and its caller run.
                                 MainQueue::postIfInstalled([decide, refusal] { decide(refusal); });
                             });
}

} // namespace vantrel
