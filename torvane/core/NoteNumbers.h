// The installation notes that catalogue cells refer to. A cell may list note
// numbers in square brackets ("12-212-4 [3, 12]"); the notes sheet
// ("Notes.txt": columns "Index" and "Note") holds their texts. The cam
// details and the report both list the notes of a cam's cells this way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class CSpreadSheet;

// The note list's size: it holds at most kMaxNoteNumbers - 1 numbers.
constexpr int kMaxNoteNumbers = 32;

// Appends to notes each whole number written in the first bracketed part of
// text ("[" up to the first "]" after it, or to the end when there is none)
// that is not in the list yet; a text without "[" adds nothing. Catalogue
// cells are installation data, so a number outside 1 to 99 is skipped
// rather than trusted, and a full list (kMaxNoteNumbers - 1) drops the rest.
void ParseNoteNumbers(std::string_view text, std::vector<int>& notes);

// The "Note" texts of the notes sheet for the numbers, in ascending order of
// number, each followed by "\r\n". Rows 2 to the last row are searched for
// the first "Index" cell that is exactly the number in decimal; a number
// without a row adds nothing, and so does a row whose cells cannot be read.
std::string LookUpNotes(const CSpreadSheet& notesSheet, std::vector<int> notes);
