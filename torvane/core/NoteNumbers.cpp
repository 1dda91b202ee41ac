/*
 * Reads note numbers out of catalogue cell text and turns a list of them into the texts of the
 * notes sheet. Callers gather the numbers of several cells into one list with ParseNoteNumbers,
 * then pass that list to LookUpNotes.
 */
#include "NoteNumbers.h"

#include "platform/SpreadSheet.h"

#include <algorithm>

void ParseNoteNumbers(std::string_view text, std::vector<int>& notes) {
  const size_t open = text.find('[');
  if (open == std::string_view::npos) return;
  // A group that is never closed runs to the end of the text.
  const size_t close = std::min(text.find(']', open), text.size());
  // For "12-212-4 [3, 12]" the group is "3, 12", which yields 3 and then 12; digits outside the
  // brackets are never read.
  const std::string_view group = text.substr(open + 1, close - open - 1);
  for (size_t i = 0; i < group.size();) {
    if (group[i] < '0' || group[i] > '9') {
      ++i;
      continue;
    }
    long value = 0;
    // The value saturates at 1000, so a long run of digits cannot overflow. Such a run is then
    // rejected by the range check, while "0012" still reads as 12.
    for (; i < group.size() && group[i] >= '0' && group[i] <= '9'; ++i)
      value = std::min(value * 10 + (group[i] - '0'), 1000L);
    if (value < 1 || value > 99) continue;
    if (std::find(notes.begin(), notes.end(), value) != notes.end()) continue;
    // The duplicate check comes first, so a number already in the list is skipped even when the
    // list is full. The first new number after 31 ends the parse.
    if (static_cast<int>(notes.size()) >= kMaxNoteNumbers - 1) return;
    notes.push_back(static_cast<int>(value));
  }
}

std::string LookUpNotes(const CSpreadSheet& notesSheet, std::vector<int> notes) {
  std::sort(notes.begin(), notes.end());
  const int nIndexColumn = notesSheet.FindColumn("Index");
  const int nNoteColumn = notesSheet.FindColumn("Note");
  std::string result;
  // FindColumn returning zero counts as a missing column, and the result stays empty.
  if (nIndexColumn == 0 || nNoteColumn == 0) return result;
  for (const int nNote : notes) {
    const std::string wanted = std::to_string(nNote);
    for (int nRow = 2; nRow <= notesSheet.GetTotalRows(); ++nRow) {
      const auto index = notesSheet.Cell(nRow, nIndexColumn);
      if (!index || *index != wanted) continue;
      if (const auto note = notesSheet.Cell(nRow, nNoteColumn)) {
        result.append(*note);
        result += "\r\n";
      }
      // Only the first matching row counts, even when its Note cell cannot be read.
      break;
    }
  }
  return result;
}
