#pragma once

#include "ctl/Colour.h"

#include "core/base/Result.h"

#include <optional>
#include <string>
#include <vector>

namespace vantrel::ctl {

/** What the command line asks for: the command's words and operands, and the options. */
struct Invocation {
    std::vector<std::string> words; ///< "forward", "add"; "devices", "gateway"; ...
    bool help = false;
    bool version = false;
    bool json = false;
    bool verbose = false;
    bool unrestricted = false;
    ColourChoice colour = ColourChoice::Auto;
    std::optional<std::string> device;
    std::optional<std::string> remotePort;
    std::optional<std::string> localPort;
};

/** Reads the arguments (without the program name); an error whose description says what is wrong with them. */
Result<Invocation> parseCommandLine(const std::vector<std::string>& arguments);

} // namespace vantrel::ctl
