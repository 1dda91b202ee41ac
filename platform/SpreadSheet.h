// A read-only reader of delimited text sheets (tab-separated by default).
//
// One line of the file is one row; a row's cells are split at the separator.
// Rows and columns are counted from 1. Row 1 usually names the columns, and a
// cell can be read by that name (exact, case-sensitive; the first column of a
// repeated name wins). The whole file is read and split once when it is
// opened; every read afterwards is a lookup.
//
// Reading rules:
//   - a cell enclosed in double quotes is given without them (nothing inside
//     is unescaped);
//   - a CR right before a line end (or before the end of the file) is dropped;
//   - the row count includes row 1; a final line end does not start a row, so
//     "a\nb\n" has 2 rows, and an empty file has none;
//   - a blank line is a row with one empty cell;
//   - a UTF-8 byte-order mark at the start of the file is skipped;
//   - a row outside 1..GetTotalRows(), a column past the end of its row, or a
//     name that row 1 does not give is a failed read: false and an empty text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CSpreadSheet {
 public:
  // Opens and reads the file; nullptr when it cannot be read.
  static std::unique_ptr<CSpreadSheet> Open(const std::filesystem::path& path,
                                            char cSeparator = '\t');
  // A sheet over text held in memory (same rules as a file).
  static std::unique_ptr<CSpreadSheet> FromText(std::string text, char cSeparator = '\t');

  // Number of rows, row 1 included.
  int GetTotalRows() const { return static_cast<int>(m_rowStart.size()) - 1; }
  // Number of cells of a row (0 for a row that does not exist).
  int GetColumnCount(int nRow) const;

  // The cell of row nRow and column nColumn (both from 1) into text; false
  // (and text empty) when the row does not exist or has fewer cells.
  bool ReadCell(int nRow, int nColumn, std::string& text) const;
  // The cell of row nRow in the column that row 1 names columnName.
  bool ReadCell(int nRow, std::string_view columnName, std::string& text) const;

  // The column that row 1 names columnName, or 0 when there is none. Lets a
  // caller that reads one column of many rows look the name up once.
  int FindColumn(std::string_view columnName) const;

  // The cell as a view into the sheet (valid while the sheet lives), or none
  // for a failed read. The cheap form of ReadCell for scans.
  std::optional<std::string_view> Cell(int nRow, int nColumn) const;
  std::optional<std::string_view> Cell(int nRow, std::string_view columnName) const;

 private:
  struct Span {
    uint32_t m_nOffset;
    uint32_t m_nLength;
  };
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  CSpreadSheet(std::string text, char cSeparator);
  void Split(char cSeparator);

  std::string m_text;
  std::vector<Span> m_cells;  // every cell of every row, row after row
  std::vector<uint32_t>
      m_rowStart;  // row r's cells start at m_rowStart[r - 1]; one extra end entry
  std::unordered_map<std::string, int, NameHash, std::equal_to<>> m_columnOfName;
};
