/*
 * Loads a whole delimited text into one string and indexes it once. Split records each cell as an
 * offset and length into that string, records the index of each row's first cell, and maps the
 * names in row 1 to their column numbers. Every later read checks row and column against these
 * tables and returns a view into the stored text, so that text must stay unchanged after Split.
 */
#include "platform/SpreadSheet.h"

#include <cstring>
#include <fstream>
#include <limits>

std::unique_ptr<CSpreadSheet> CSpreadSheet::Open(const std::filesystem::path& path,
                                                 char cSeparator) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // Cell positions are kept in 32 bits.
  if (size < 0 || size >= std::streamoff{std::numeric_limits<uint32_t>::max()}) return nullptr;
  std::string text(static_cast<size_t>(size), '\0');
  in.seekg(0, std::ios::beg);
  if (size > 0 && !in.read(text.data(), size)) return nullptr;
  return FromText(std::move(text), cSeparator);
}

std::unique_ptr<CSpreadSheet> CSpreadSheet::FromText(std::string text, char cSeparator) {
  if (text.size() >= std::numeric_limits<uint32_t>::max()) return nullptr;
  return std::unique_ptr<CSpreadSheet>(new CSpreadSheet(std::move(text), cSeparator));
}

CSpreadSheet::CSpreadSheet(std::string text, char cSeparator) : m_text(std::move(text)) {
  Split(cSeparator);
}

void CSpreadSheet::Split(char cSeparator) {
  const char* const base = m_text.data();
  size_t pos = 0;
  const size_t end = m_text.size();
  // A UTF-8 byte-order mark is skipped, so the first cell does not begin with it.
  if (m_text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;

  // m_rowStart starts with 0 and gains one entry per line. Row r's cells therefore run from
  // m_rowStart[r-1] up to m_rowStart[r].
  m_rowStart.push_back(0);
  while (pos < end) {
    const char* nl = static_cast<const char*>(std::memchr(base + pos, '\n', end - pos));
    size_t lineEnd = nl ? static_cast<size_t>(nl - base) : end;
    // Without a further newline, the line runs to the end and the loop stops. After a final
    // newline, pos equals end, so no empty row follows.
    const size_t next = nl ? lineEnd + 1 : end;
    if (lineEnd > pos && base[lineEnd - 1] == '\r') --lineEnd;

    size_t cellStart = pos;
    for (;;) {
      const char* sep =
          static_cast<const char*>(std::memchr(base + cellStart, cSeparator, lineEnd - cellStart));
      const size_t cellEnd = sep ? static_cast<size_t>(sep - base) : lineEnd;
      size_t first = cellStart;
      size_t length = cellEnd - cellStart;
      // Quotes are stripped only when the cell is at least two bytes long and starts and ends with
      // a quote: "x" in quotes gives x, while a lone quote stays as it is.
      if (length >= 2 && base[first] == '"' && base[cellEnd - 1] == '"') {
        ++first;
        length -= 2;
      }
      m_cells.push_back({static_cast<uint32_t>(first), static_cast<uint32_t>(length)});
      // A line with no separator, including an empty one, still yields one cell.
      if (!sep) break;
      cellStart = cellEnd + 1;
    }
    m_rowStart.push_back(static_cast<uint32_t>(m_cells.size()));
    pos = next;
  }

  for (int c = 1, n = GetColumnCount(1); c <= n; ++c)
    m_columnOfName.emplace(std::string(*Cell(1, c)), c);  // keeps the first of a repeated name
}

int CSpreadSheet::GetColumnCount(int nRow) const {
  if (nRow < 1 || nRow > GetTotalRows()) return 0;
  // For "a\tb\nc", m_rowStart is {0,2,3}, so row 1 has 2 cells and row 2 has 1.
  return static_cast<int>(m_rowStart[nRow] - m_rowStart[nRow - 1]);
}

std::optional<std::string_view> CSpreadSheet::Cell(int nRow, int nColumn) const {
  // GetColumnCount gives 0 for a bad row, so any column fails here. FindColumn's 0 for an unknown
  // name fails the same way.
  if (nColumn < 1 || nColumn > GetColumnCount(nRow)) return std::nullopt;
  const Span& span = m_cells[m_rowStart[nRow - 1] + nColumn - 1];
  return std::string_view(m_text.data() + span.m_nOffset, span.m_nLength);
}

std::optional<std::string_view> CSpreadSheet::Cell(int nRow, std::string_view columnName) const {
  return Cell(nRow, FindColumn(columnName));
}

int CSpreadSheet::FindColumn(std::string_view columnName) const {
  const auto it = m_columnOfName.find(columnName);
  return it == m_columnOfName.end() ? 0 : it->second;
}

bool CSpreadSheet::ReadCell(int nRow, int nColumn, std::string& text) const {
  const auto cell = Cell(nRow, nColumn);
  // On a failed read, text is set to empty.
  text.assign(cell.value_or(std::string_view{}));
  return cell.has_value();
}

bool CSpreadSheet::ReadCell(int nRow, std::string_view columnName, std::string& text) const {
  return ReadCell(nRow, FindColumn(columnName), text);
}
