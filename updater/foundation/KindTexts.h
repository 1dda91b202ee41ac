// Kinds of records that the update description names by a type text: the
// lookup both ways through one table of (kind, text) rows.
#pragma once

#include <cstddef>
#include <string_view>

template <typename Kind>
struct SKindText {
  Kind kind;
  const char* text;
};

// The text of a kind; empty for a kind the table lacks.
template <typename Kind, size_t N>
const char* GetKindText(const SKindText<Kind> (&table)[N], Kind kind) {
  for (const auto& row : table)
    if (row.kind == kind) return row.text;
  return "";
}

// The kind of a text, compared exactly; false for any other text.
template <typename Kind, size_t N>
bool FindKindOfText(const SKindText<Kind> (&table)[N], std::string_view text, Kind& kind) {
  for (const auto& row : table) {
    if (text == row.text) {
      kind = row.kind;
      return true;
    }
  }
  return false;
}
