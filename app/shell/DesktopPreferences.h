#pragma once

#include "platform/PreferencesStore.h"

#include <filesystem>
#include <set>
#include <system_error>

namespace vantrel::app {

/**
 * How the application lives on this desktop, as the person at the computer chose: whether closing the window
 * leaves it running in the tray, and which further remote ports serve web pages. Kept in a preferences file of
 * its own, so a sign-out (which clears the account's preferences) keeps them. GUI thread only.
 */
class DesktopPreferences {
public:
    /** The preferences in store, which outlives this object. */
    explicit DesktopPreferences(platform::PreferencesStore& store);

    /** The store of the running program: "<program identifier>.desktop.json" in the preferences folder. */
    static platform::PreferencesStore& standardStore();

    /** Whether closing the window leaves the application in the tray (off unless chosen). */
    bool keepsRunningInTray() const;
    std::error_code setKeepsRunningInTray(bool keep);

    /** The remote ports the user marked as web pages (beyond the well-known ones). */
    std::set<int> markedWebPorts() const;
    std::error_code setWebPortMarked(int remotePort, bool marked);

private:
    platform::PreferencesStore& m_store;
};

} // namespace vantrel::app
