/*
 * Lays out text cells in padded columns, measuring each cell by its visible width. addRow fits
 * every row to the header's column count, print measures the header and all rows before writing
 * anything, and byteSize formats byte counts for such cells in binary units.
 */
#include "ctl/TextTable.h"

#include <fmt/format.h>

#include <algorithm>
#include <ostream>
#include <string_view>

namespace vantrel::ctl {
namespace {

// Columns are measured in characters, not bytes: device names may hold any letter. A terminal's colour escapes
// ("\x1b[" ... final letter) take no room.
std::size_t displayWidth(std::string_view text)
{
    std::size_t width = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // Skips an escape sequence from ESC [ up to its final byte in '@'..'~'. The loop's own
        // increment then steps past that final byte.
        if (text[at] == '\x1b' && at + 1 < text.size() && text[at + 1] == '[') {
            at += 2;
            while (at < text.size() && !(text[at] >= '@' && text[at] <= '~')) {
                ++at;
            }
            continue;
        }
        // Counts only bytes that are not UTF-8 continuation bytes (10xxxxxx). For example, "é"
        // takes two bytes but counts as 1.
        width += (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 ? 1 : 0;
    }
    return width;
}

} // namespace

TextTable::TextTable(std::vector<std::string> header)
    : m_header(std::move(header))
{
}

void TextTable::addRow(std::vector<std::string> cells)
{
    // Short rows are padded with empty cells and long ones are cut, so every row's index stays
    // within widths.
    cells.resize(m_header.size());
    m_rows.push_back(std::move(cells));
}

void TextTable::print(std::ostream& out) const
{
    std::vector<std::size_t> widths(m_header.size());
    const auto measure = [&](const std::vector<std::string>& row) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], displayWidth(row[i]));
        }
    };
    measure(m_header);
    std::for_each(m_rows.begin(), m_rows.end(), measure);
    const auto printRow = [&](const std::vector<std::string>& row) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            out << row[i];
            if (i + 1 < row.size()) {
                // widths[i] is at least this cell's width, because measure saw every row. The
                // subtraction cannot wrap, and the +2 leaves a two-space gap.
                out << std::string(widths[i] - displayWidth(row[i]) + 2, ' ');
            }
        }
        out << '\n';
    };
    printRow(m_header);
    std::for_each(m_rows.begin(), m_rows.end(), printRow);
}

std::string byteSize(std::uint64_t bytes)
{
    constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024) {
        return fmt::format("{} B", bytes);
    }
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // The loop stops at the last unit. For example, 1536 gives 1.5, printed as "1.5 KiB", and
    // values past 1024 TiB stay in TiB.
    while (value >= 1024 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    return fmt::format("{:.1f} {}", value, kUnits[unit]);
}

} // namespace vantrel::ctl
