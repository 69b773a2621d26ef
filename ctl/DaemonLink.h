#pragma once

#include "ctl/CtlContext.h"

#include "core/base/JsonValue.h"
#include "core/base/Result.h"

#include <memory>
#include <string>

namespace vantrel::ctl {

/**
 * The tool's side of the channel to VantrelDaemon: pings, the live status, and changes of the forwards, each
 * confirmed by the daemon's settings-changed notice and the stored file. The tool never writes the shared files.
 * Observes the channel from construction on; one per process.
 */
class DaemonLink {
public:
    /** How long the daemon may take to answer a ping or a status request, or to store a change. */
    static constexpr std::chrono::seconds kAnswerTimeout{5};

    explicit DaemonLink(CtlContext& context);

    bool answersPing(std::chrono::milliseconds patience = kAnswerTimeout);
    /** The daemon's status document (README, "Live status"); nothing when it does not answer. */
    std::optional<Json> status(std::chrono::milliseconds patience = kAnswerTimeout);
    /**
     * Sends the complete forwards text (command 101) and waits until the daemon has stored it; an error with the
     * daemon's reason when it refuses the change.
     */
    Result<void> storeForwards(const std::string& forwardsText);
    /** Waits until the daemon announces a change and the settings file holds exactly settingsText. */
    Result<void> awaitSettingsStored(const std::string& settingsText);

private:
    struct Heard {
        int pongs = 0;
        int settingsChanged = 0;
        int statusAnswers = 0;
        std::string statusText; ///< the last status answer
        std::optional<std::string> forwardsRefusal; ///< why the daemon refused our last change of the forwards
    };
    Result<void> awaitStored(const std::function<bool()>& stored, const char* what);

    CtlContext& m_context;
    std::shared_ptr<Heard> m_heard; ///< shared with the channel's observers, which live as long as the process
};

} // namespace vantrel::ctl
