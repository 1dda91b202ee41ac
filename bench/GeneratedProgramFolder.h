// A generated program folder for the benchmarks: menus of about 40 rows
// each with two levels of sub-menus, a catalogue of full-width cam rows and
// 99 notes. It is removed when the program ends.
#pragma once

#include "CamCatalog.h"
#include "ComponentData.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

namespace fs = std::filesystem;

// Row r of the generated catalogue takes kLifters[r % 5], so the five lifter types repeat every
// five rows; row 7, for instance, gets "Solid Lifter".
inline const char* const kLifters[] = {"Solid-Roller Lifter", "Hydraulic-Roller Lifter",
                                       "Solid Lifter", "Hydraulic Lifter", "None (Overhead Cam)"};

// Creates any missing parent folders first, so menu paths in sub-folders can be written into an
// empty folder. Binary mode keeps the "\r\n" line ends byte for byte.
inline void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A program folder of menus of about 40 rows each with two levels of
// sub-menus, a catalogue of nCamRows full-width cam rows and 99 notes.
inline fs::path GenerateProgramFolder(int nCamRows) {
  // The process id and row count in the name keep parallel benchmark processes and different
  // catalogue sizes apart. The remove_all clears whatever an earlier run with the same name left
  // behind.
  const fs::path folder =
      fs::temp_directory_path() /
      ("bench_component_data_" + std::to_string(getpid()) + "_" + std::to_string(nCamRows));
  fs::remove_all(folder);
  // Each menu gets two header lines, then four groups. Each group is a level-1 popup row, nine
  // level-2 items with twelve values and a separator, so 11 rows per group and 44 rows per menu.
  for (int nMenu = 0; nMenu < kComponentMenuCount; ++nMenu) {
    std::string text = "Menu " + std::to_string(nMenu) + "\r\nLevel\tKey\tText\tValues\r\n";
    for (int group = 0; group < 4; ++group) {
      text += "1\tpopup\tGroup " + std::to_string(group) + "\r\n";
      for (int k = 0; k < 9; ++k) {
        text += "2\tPN_ITEM_" + std::to_string(group) + "_" + std::to_string(k) + "\tItem " +
                std::to_string(k);
        // std::to_string of a double prints six decimals. For item k = 2 the values are
        // "2.000000", "3.250000" and so on.
        for (int v = 0; v < 12; ++v) text += "\t" + std::to_string(v * 1.25 + k);
        text += "\r\n";
      }
      text += "1\tseparator\t\r\n";
    }
    Write(ComponentMenuPath(folder, nMenu), text);
  }

  std::string catalog =
      "Engine Family\tPart Number\tGrind\tLifter Type\tInt Dur 050\tExh Dur 050\tInt Dur\t"
      "Exh Dur\tInt Lift\tExh Lift\tLobe Center Angle\tIntake Centerline\tRPM Range\t"
      "Int Lash\tExh Lash\tDescription\tCamshaft Family";
  for (const char* column : kCatalogApplicationColumns) catalog += std::string("\t") + column;
  for (const char* column : kCatalogComponentColumns) catalog += std::string("\t") + column;
  // The header's own line end is followed by three empty rows before the first cam row.
  catalog += "\r\n\r\n\r\n\r\n";
  for (int r = 0; r < nCamRows; ++r) {
    // Row r = 123 gives family 13, part "13-223-3 [3,12]", grind XR233, durations 233 and 239 at
    // .050, and 283 and 289 advertised. Families span 10 to 69 and durations 190 to 269.
    const int family = 10 + r % 60;
    const int dur = 190 + r % 80;
    catalog += "Family " + std::to_string(family) + "\t" + std::to_string(family) + "-" +
               std::to_string(100 + r % 900) + "-" + std::to_string(r % 10) + " [3,12]\tXR" +
               std::to_string(dur) + "\t" + kLifters[r % 5] + "\t" + std::to_string(dur) + "\t" +
               std::to_string(dur + 6) + "\t" + std::to_string(dur + 50) + "\t" +
               std::to_string(dur + 56) +
               "\t.510\"\t.520\"\t112\t108\t1500-6000\t.016\t.018\t"
               "Strong mid-range street grind with a smooth idle.\tStreet Roller";
    // Application column a reads "Yes" unless (r + a) is a multiple of 3, so about two cells in
    // three are set.
    for (size_t a = 0; a < kCatalogApplicationColumns.size(); ++a)
      catalog += (r + a) % 3 ? "\tYes" : "\t";
    for (size_t c = 0; c < std::size(kCatalogComponentColumns); ++c)
      catalog += c < 18 ? "\t" + std::to_string(9000 + c) + "-16 [5]" : "\t";
    catalog += "\r\n";
  }
  Write(CatalogPath(folder), catalog);

  std::string notes = "Index\tNote\r\n";
  for (int n = 1; n <= 99; ++n)
    notes += std::to_string(n) + "\tCheck piston-to-valve clearance before final assembly.\r\n";
  Write(NotesPath(folder), notes);
  return folder;
}

// Owns the folder and deletes it with everything inside when destroyed.
struct GeneratedFolder {
  explicit GeneratedFolder(int nCamRows) : m_path(GenerateProgramFolder(nCamRows)) {}
  ~GeneratedFolder() { fs::remove_all(m_path); }
  fs::path m_path;
};

// The function-local static builds the 10,000-row folder on the first call only, shared by every
// later caller. It is removed at program exit.
inline const fs::path& Generated10k() {
  static GeneratedFolder folder(10000);
  return folder.m_path;
}

}  // namespace bench
