// What the output view shows of the cam search and of the catalogue cam the
// user picks: the fit class of a score, the cam set built from a catalogue
// row, and the texts of the cam details panel. No window here: the view
// paints these texts and the tests read them directly.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

class CCamSet;
class CSpreadSheet;
class CTorvaneDoc;
struct SearchResults;

// "Great Fit", "Good Fit" or "Acceptable" by the search's single-precision
// thresholds.
const char* FitText(float fScore);

// Checks a numeric catalogue text and trims it in place: one trailing
// character that is not a digit (an inch mark, a degree sign) is dropped,
// and what is left must be digits and points with at most a leading minus
// and at least one digit. False for anything else, an empty text included.
bool CleanNumberText(std::string& text);

// Makes catalogue row nRow the cam set: dual profile off, both lobe sets on
// the seat-to-seat method for timing set 1 and the 0.050-inch method for
// set 2, advances 0, the cam type keyed "PN_" + part number, the lobe centre
// (its first three characters) and the intake centreline; the low-speed set
// gets its events from the 0.050-inch durations (copied to timing set 2),
// then from the seat-to-seat durations, and the lifts (inches in the
// catalogue, millimetres in a metric cam). A number that cannot be read,
// is empty, is no number (shown with "Value is not a number. String: %s")
// or lies outside its value's range leaves that value without one.
void ApplyCatalogCam(CCamSet& camSet, const CSpreadSheet& catalog, int nRow);

// The result row whose catalogue part number is the cam set's, -1 when the
// cam is none of the results.
int FindResultOfCam(const CCamSet& camSet, const SearchResults& search,
                    const CSpreadSheet& catalog);

// The texts of the details panel. Places are the value places of the view
// by control id (absent: painted empty); an edit text without a value keeps
// the edit's text.
struct CamDetailsTexts {
  std::map<int, std::string> m_places;
  std::optional<std::string> m_family;
  std::optional<std::string> m_description;
  std::string m_notes;
  std::vector<int> m_noteNumbers;
};

// Value places of the component slots (caption, value), slot order.
struct ComponentSlotPlaces {
  int m_nCaption;
  int m_nValue;
};
extern const ComponentSlotPlaces kComponentSlotPlaces[20];

// The panel for the document and the list's selected row (-1 for none).
// The document's stall range is read as it stands (the caller computes it
// first). A row the current results do not hold counts as no selection.
CamDetailsTexts ComputeCamDetails(const CTorvaneDoc& doc, int nSelectedRow,
                                  const CSpreadSheet& catalog, const CSpreadSheet& notes);
