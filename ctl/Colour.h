#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::ctl {

/** --color=WHEN: auto (a terminal that wants colour), always, never. */
enum class ColourChoice { Auto, Always, Never };

/** "auto", "always", "never"; nothing for any other word. */
std::optional<ColourChoice> colourChoiceNamed(std::string_view word);

/** What decides whether the output is coloured, read from the process by outputSetting(). */
struct ColourSetting {
    ColourChoice choice = ColourChoice::Auto;
    bool outputIsTerminal = false;
    bool noColour = false;     ///< NO_COLOR is set to a non-empty value
    bool dumbTerminal = false; ///< TERM is "dumb" or unset
};

/** Whether to colour: always and never as asked; auto on a terminal that is not dumb, unless NO_COLOR says no. */
bool wantsColour(const ColourSetting& setting);

/** The setting of this process's standard output for the choice. */
ColourSetting outputSetting(ColourChoice choice);

/** What a coloured piece of text says of its subject. */
enum class Tone { Good, Pending, Bad, Quiet };

/** Colours text for a terminal (SGR escapes), or leaves it as it is. */
class Painter {
public:
    explicit Painter(bool enabled)
        : m_enabled(enabled)
    {
    }
    std::string paint(std::string_view text, Tone tone) const;

private:
    bool m_enabled;
};

} // namespace vantrel::ctl
