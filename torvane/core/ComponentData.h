// The component data that all documents share: the 36 component menus with
// their item tables, the cam catalogue sheet with its index, and the notes
// sheet. It is loaded with the first document and freed with the last, and
// only read in between (all on the user-interface thread).
//
// Files, below the program folder:
//   Manuals & Videos/Menus/BrackwellData6.txt   the cam catalogue
//   Manuals & Videos/Menus/Notes.txt            notes: columns "Index", "Note"
//   Manuals & Videos/Menus/Parts/<menu file>    the menus, ComponentMenuFiles
#pragma once

#include "CamCatalog.h"
#include "ComponentMenu.h"
#include "platform/SpreadSheet.h"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

// programFolder/"Manuals & Videos"/"Menus", where the catalogue and notes lie.
std::filesystem::path ComponentDataFolder(const std::filesystem::path& programFolder);
std::filesystem::path ComponentMenuPath(const std::filesystem::path& programFolder, int nMenu);
std::filesystem::path CatalogPath(const std::filesystem::path& programFolder);
std::filesystem::path NotesPath(const std::filesystem::path& programFolder);

// What the documents check of the menus while they load them: each item row
// (one refused is left out) and each built table (a default that needs an
// item it lacks). Each gives the cell that shows the problem, or none.
struct ComponentMenuCheck {
  std::function<std::optional<MenuCellProblem>(int nMenu, const ComponentMenuItem&)> m_item;
  std::function<std::optional<MenuCellProblem>(int nMenu, const ComponentMenuTable&)> m_table;
};

class ComponentData {
 public:
  // Reads the catalogue (and indexes it), menus 0 to 35 and the notes, in
  // that order. All are plain text a user may edit or remove, and none ends
  // Torvane. A catalogue or notes file that is missing, cannot be read, is
  // not plain text (UTF-16) or is empty, and a catalogue without a column
  // the search reads (CatalogHeadings) or without cam rows, is taken as
  // empty (no cam, no note), and all such files are named with their folder
  // in one error 185; catalogue rows that ParseCamCatalog refuses are left
  // out of the search and named, file, row and cell, in one error 186. A
  // menu file that is missing, cannot be read, is not plain text or holds
  // no item gives an empty menu, and all such files are named with their
  // folder in one error 184; malformed menu rows and the rows that pCheck
  // refuses are left out and named, file, row and cell, in one error 183.
  static std::unique_ptr<ComponentData> Load(const std::filesystem::path& programFolder,
                                             const ComponentMenuCheck* pCheck = nullptr);

  // nMenu is a ComponentMenuNumber (0..35).
  const CComponentMenu& GetMenu(int nMenu) const;
  const ComponentMenuTable& GetTable(int nMenu) const;

  // Read cells by heading and row; cam rows are kFirstCamRow..GetLastRow()
  // of the index (the last row included).
  const CSpreadSheet& GetCatalog() const { return *m_pCatalog; }
  const CatalogIndex& GetCatalogIndex() const { return m_catalogIndex; }
  // Row 1 holds the headings; notes rows run from 2 to the last row.
  const CSpreadSheet& GetNotes() const { return *m_pNotes; }

 private:
  ComponentData() = default;

  std::unique_ptr<CSpreadSheet> m_pCatalog;
  CatalogIndex m_catalogIndex;
  std::array<CComponentMenu, kComponentMenuCount> m_menus;
  std::array<ComponentMenuTable, kComponentMenuCount> m_tables;
  std::unique_ptr<CSpreadSheet> m_pNotes;
};

// The process-wide set. LoadComponentData replaces it with the data below
// programFolder; FreeComponentData drops it. Documents use ComponentDataUser
// rather than these.
void LoadComponentData(const std::filesystem::path& programFolder,
                       const ComponentMenuCheck* pCheck = nullptr);
// The same from the program folder (GetAppDirectory).
void LoadComponentData();
void FreeComponentData();
bool IsComponentDataLoaded();
// The shared set; asking while none is loaded ends in the assertion routine.
const ComponentData& GetComponentData();

// Held by every document: the first one to be constructed loads the shared
// set, the last one to be destroyed frees it, so a document opened after
// all were closed loads the files again.
class ComponentDataUser {
 public:
  // Loads from the program folder (GetAppDirectory) when it is the first.
  ComponentDataUser();
  explicit ComponentDataUser(const std::filesystem::path& programFolder);
  // Holds nothing until Hold: a document checks the menus with values that
  // are built after this member.
  struct Deferred {};
  explicit ComponentDataUser(Deferred) {}
  // Loads (with check) when it is the first; once only.
  void Hold(const std::filesystem::path& programFolder, const ComponentMenuCheck* pCheck);
  ~ComponentDataUser();
  ComponentDataUser(const ComponentDataUser&) = delete;
  ComponentDataUser& operator=(const ComponentDataUser&) = delete;

  // The number of living documents.
  static int GetDocumentCount();

 private:
  bool m_bHolding = false;
};
