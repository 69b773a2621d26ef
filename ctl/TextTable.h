#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace vantrel::ctl {

/**
 * Rows printed in columns as wide as their widest cell, under a header line; the last column is not padded. Cells
 * may hold colour escapes (Painter), which take no room.
 */
class TextTable {
public:
    explicit TextTable(std::vector<std::string> header);
    void addRow(std::vector<std::string> cells);
    bool empty() const { return m_rows.empty(); }
    void print(std::ostream& out) const;

private:
    std::vector<std::string> m_header;
    std::vector<std::vector<std::string>> m_rows;
};

/** "512 B", "1.5 KiB", "3.2 MiB", "1.0 GiB". */
std::string byteSize(std::uint64_t bytes);

} // namespace vantrel::ctl
