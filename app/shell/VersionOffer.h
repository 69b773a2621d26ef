#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::app {

/** What a version check does to the update on offer (stnVersionToUpgrade of the stored settings). */
struct VersionOffer {
    enum class Change { keep, clear, offer };

    Change change = Change::keep;
    std::string version; ///< the version to offer (Change::offer only)

    /**
     * Decides from the release site's text, the running version and the version on offer. The text counts only
     * when, trimmed of white space, it is a version (two or more dot-separated numbers): an empty answer, an
     * error page or other text never offers an update. A version older than or equal to the running one clears
     * the offer; any other (a newer one, or one of three numbers) is offered unless it already is.
     */
    static VersionOffer decide(std::string_view fetchedText, std::string_view runningVersion,
                               const std::optional<std::string>& offered);

    /** Whether the trimmed text is two or more dot-separated decimal numbers. */
    static bool isVersionText(std::string_view text);
};

} // namespace vantrel::app
