#pragma once

#include <string_view>

namespace vantrel::ctl {

/** The text of `vantrelctl --help`. */
std::string_view helpText();

} // namespace vantrel::ctl
