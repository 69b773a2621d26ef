/*
 * Resolves the folders and the tool path the programs use. Each comes from an environment variable
 * read on every call, with a fixed default behind it. Nothing is cached or created, so a variable
 * changed while running takes effect on the next call, and callers create any folder they need.
 */
#include "platform/Paths.h"

#include "platform/Environment.h"

namespace vantrel::platform::paths {

std::filesystem::path sharedCacheDirectory()
{
    // value_or takes its fallback as an argument, so installedCacheDirectory() runs even when the
    // variable is set; it only builds a path.
    return environmentValue("VANTREL_CACHE_DIR").value_or(installedCacheDirectory());
}

std::filesystem::path installedCacheDirectory()
{
    return "/var/cache/Vantrel";
}

std::filesystem::path preferencesDirectory()
{
    if (auto configured = environmentValue("VANTREL_CONFIG_DIR")) {
        return *configured;
    }
    // The root check comes before XDG_CONFIG_HOME, so root with XDG_CONFIG_HOME=/tmp/x still gets
    // "/var/lib/vantrel"; only VANTREL_CONFIG_DIR overrides it.
    if (runsAsRoot()) {
        return "/var/lib/vantrel";
    }
    if (auto xdg = environmentValue("XDG_CONFIG_HOME")) {
        return std::filesystem::path(*xdg) / "corvane";
    }
    return std::filesystem::path(homeDirectory()) / ".config" / "corvane";
}

std::filesystem::path autostartDirectory()
{
    if (auto xdg = environmentValue("XDG_CONFIG_HOME")) {
        return std::filesystem::path(*xdg) / "autostart";
    }
    return std::filesystem::path(homeDirectory()) / ".config" / "autostart";
}

std::filesystem::path userCacheDirectory()
{
    if (auto xdg = environmentValue("XDG_CACHE_HOME")) {
        return std::filesystem::path(*xdg) / "corvane";
    }
    return std::filesystem::path(homeDirectory()) / ".cache" / "corvane";
}

std::filesystem::path documentsDirectory()
{
    if (auto configured = environmentValue("VANTREL_DOCUMENTS_DIR")) {
        return *configured;
    }
    // Unlike the XDG folders above, this one is used as given, with no "corvane" appended.
    if (auto xdg = environmentValue("XDG_DOCUMENTS_DIR")) {
        return *xdg;
    }
    return std::filesystem::path(homeDirectory()) / "Documents";
}

std::filesystem::path finalizerToolPath()
{
    return environmentValue("VANTREL_FINALIZER_PATH").value_or("/usr/local/bin/Tessmark");
}

} // namespace vantrel::platform::paths
