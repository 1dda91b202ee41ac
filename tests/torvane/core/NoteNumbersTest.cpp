// The note numbers of catalogue cells and their texts.
#include <gtest/gtest.h>

#include "NoteNumbers.h"
#include "platform/SpreadSheet.h"

#include <string>
#include <vector>

// Only the first bracket group is read, and any non-digit splits it into numbers. A number from 1
// to 99 that is not already in the list is appended, while 0, 100 and an overflowing run are
// skipped. A group with no closing bracket runs to the end of the text.
TEST(NoteNumbers, FirstBracketGroupGivesDistinctNumbersFromOneTo99) {
  struct Case {
    const char* m_pszWhat;
    std::vector<int> m_before;
    const char* m_pszText;
    std::vector<int> m_after;
  };
  const Case cases[] = {
      {"text before a group of two", {}, "12-212-4 [3, 12]", {3, 12}},
      {"a known number is skipped", {3, 12}, "Kit [12/5]", {3, 12, 5}},
      {"no bracket", {7}, "12-212-4", {7}},
      {"a group without digits", {}, "[see below]", {}},
      {"only the first group", {}, "[4] [5]", {4}},
      {"0, 100 and an overflowing run are skipped",
       {},
       "[0,100,99999999999999999999,99,1]",
       {99, 1}},
      {"an unclosed group reads to the end", {}, "Kit [8, 9", {8, 9}},
      {"the number ends at the bracket", {}, "[2]3", {2}},
  };
  for (const Case& c : cases) {
    std::vector<int> notes = c.m_before;
    ParseNoteNumbers(c.m_pszText, notes);
    EXPECT_EQ(notes, c.m_after) << c.m_pszWhat;
  }
}

TEST(NoteNumbers, TheListStopsAtItsCapacity) {
  std::string text = "[";
  for (int n = 1; n <= 40; ++n) text += std::to_string(n) + ",";
  text += "]";
  std::vector<int> notes;
  ParseNoteNumbers(text, notes);
  // Of forty numbers offered only kMaxNoteNumbers - 1 are kept, and the last one kept equals that
  // count, so numbers are taken in text order until the list is full.
  ASSERT_EQ(notes.size(), static_cast<size_t>(kMaxNoteNumbers - 1));
  EXPECT_EQ(notes.back(), kMaxNoteNumbers - 1);
}

TEST(NoteNumbers, NotesComeInNumberOrderUpToTheSheetsLastRow) {
  const auto sheet =
      CSpreadSheet::FromText("Index\tNote\n3\tthree\n5\tfive\n12\ttwelve\n30\tlast\n");
  // The notes come back in ascending number order, not list order, each followed by "\r\n". 44
  // lies beyond the sheet's last index, 30, and adds nothing.
  EXPECT_EQ(LookUpNotes(*sheet, {12, 30, 3, 5, 44}), "three\r\nfive\r\ntwelve\r\nlast\r\n");
}
