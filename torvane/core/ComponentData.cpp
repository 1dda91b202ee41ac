#include "ComponentData.h"

#include "Misc/AppDirectory.h"
#include "Misc/ErrCode.h"
#include "platform/FileRead.h"

#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr const char* kSource = "ComponentData";

std::unique_ptr<ComponentData> g_pComponentData;
int g_nDocumentCount = 0;

// Menu files that cannot serve, and rows left out of their menus; the same
// of the catalogue and its notes.
constexpr uint16_t kMsgMenuRowsRefused = 183;
constexpr uint16_t kMsgMenuFilesUnreadable = 184;
constexpr uint16_t kMsgCatalogueFilesUnreadable = 185;
constexpr uint16_t kMsgCatalogueRowsRefused = 186;
// A box names this many rows and counts the rest.
constexpr size_t kMaxNamedRows = 12;

// A sheet file's sheet, or why there is none. Text with a zero byte (UTF-16
// or UTF-32, with or without a byte-order mark) is no sheet of tabbed lines.
std::unique_ptr<CSpreadSheet> OpenTextSheet(const std::filesystem::path& path, std::string& why) {
  std::string bytes;
  std::error_code error;
  if (!platform::ReadWholeFile(path, bytes, &error)) {
    why = error == std::errc::no_such_file_or_directory ? "missing"
                                                        : "cannot be read: " + error.message();
    return nullptr;
  }
  if (bytes.find('\0') != std::string::npos || bytes.starts_with("\xFF\xFE") ||
      bytes.starts_with("\xFE\xFF")) {
    why = "not plain text (UTF-16?)";
    return nullptr;
  }
  auto sheet = CSpreadSheet::FromText(std::move(bytes));
  if (!sheet) why = "too large";
  return sheet;
}

// Error nMessage naming these lines (the first kMaxNamedRows of them).
void ShowNamedLines(uint16_t nMessage, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  std::string text;
  for (size_t k = 0; k < lines.size() && k < kMaxNamedRows; ++k) text += (k ? "\n" : "") + lines[k];
  if (lines.size() > kMaxNamedRows)
    text += "\nand " + std::to_string(lines.size() - kMaxNamedRows) + " more";
  ShowErrorMessage(nMessage, false, text.c_str());
}

// The catalogue or notes sheet at path when it can serve; otherwise an
// empty sheet, with a line that says why added to unreadable.
std::unique_ptr<CSpreadSheet> OpenDataSheet(const std::filesystem::path& path,
                                            const std::vector<std::string>& needed,
                                            std::vector<std::string>& unreadable) {
  const std::string file = path.filename().string();
  std::string why;
  auto sheet = OpenTextSheet(path, why);
  if (sheet && sheet->GetTotalRows() == 0) why = "empty";
  if (sheet && why.empty()) {
    std::string missing;
    for (const std::string& heading : needed)
      if (sheet->FindColumn(heading) == 0)
        missing += (missing.empty() ? "\"" : ", \"") + heading + "\"";
    if (!missing.empty()) why = "row 1 has no column " + missing;
  }
  if (why.empty()) return sheet;
  unreadable.push_back(file + " (" + why + ")");
  return CSpreadSheet::FromText("");
}

}  // namespace

std::filesystem::path ComponentDataFolder(const std::filesystem::path& programFolder) {
  return programFolder / "Manuals & Videos" / "Menus";
}

std::filesystem::path ComponentMenuPath(const std::filesystem::path& programFolder, int nMenu) {
  TORVANE_VERIFY(nMenu >= 0 && nMenu < kComponentMenuCount, kSource);
  return ComponentDataFolder(programFolder) / "Parts" / ComponentMenuFiles[nMenu];
}

std::filesystem::path CatalogPath(const std::filesystem::path& programFolder) {
  return ComponentDataFolder(programFolder) / "BrackwellData6.txt";
}

std::filesystem::path NotesPath(const std::filesystem::path& programFolder) {
  return ComponentDataFolder(programFolder) / "Notes.txt";
}

std::unique_ptr<ComponentData> ComponentData::Load(const std::filesystem::path& programFolder,
                                                   const ComponentMenuCheck* pCheck) {
  std::unique_ptr<ComponentData> data(new ComponentData());
  // The catalogue and the notes: a file that cannot serve at all is named in
  // one box, rows of the catalogue that cannot serve in another.
  std::vector<std::string> catalogueUnreadable;  // one line a file
  const std::string catalogue = CatalogPath(programFolder).filename().string();
  data->m_pCatalog =
      OpenDataSheet(CatalogPath(programFolder), CatalogHeadings(), catalogueUnreadable);
  if (catalogueUnreadable.empty() && data->m_pCatalog->GetTotalRows() < kFirstCamRow)
    catalogueUnreadable.push_back(catalogue + " (no cam row)");
  std::vector<MenuCellProblem> cells;
  data->m_catalogIndex = ParseCamCatalog(*data->m_pCatalog, &cells);
  std::vector<std::string> catalogueRefused;  // one line a cell
  for (const MenuCellProblem& cell : cells)
    catalogueRefused.push_back(SheetCellText(catalogue, cell));

  std::string unreadable;            // one line a file
  std::vector<std::string> refused;  // one line a cell
  for (int nMenu = 0; nMenu < kComponentMenuCount; ++nMenu) {
    const std::string file = ComponentMenuFiles[static_cast<size_t>(nMenu)];
    // The menu's sheet is needed only while its menu is built.
    std::string why;
    const auto sheet = OpenTextSheet(ComponentMenuPath(programFolder, nMenu), why);
    if (!sheet) {
      unreadable += file + " (" + why + ")\n";
      continue;
    }
    MenuItemCheck check;
    if (pCheck && pCheck->m_item)
      check = [&](const ComponentMenuItem& item) { return pCheck->m_item(nMenu, item); };
    ComponentMenuTable& table = data->m_tables[static_cast<size_t>(nMenu)];
    const auto cells =
        BuildComponentMenu(data->m_menus[static_cast<size_t>(nMenu)], table, *sheet, check);
    for (const MenuCellProblem& cell : cells) refused.push_back(MenuCellText(nMenu, cell));
    if (table.GetCount() == 0 && cells.empty()) {
      unreadable += file + " (no menu item)\n";
    } else if (pCheck && pCheck->m_table) {
      if (auto cell = pCheck->m_table(nMenu, table)) {
        cell->m_note = CellNote(table.GetHeading(cell->m_nColumn), cell->m_note);
        refused.push_back(MenuCellText(nMenu, *cell));
      }
    }
  }
  data->m_pNotes = OpenDataSheet(NotesPath(programFolder), {}, catalogueUnreadable);

  if (!catalogueUnreadable.empty()) {
    catalogueUnreadable.push_back("in the folder\n" + ComponentDataFolder(programFolder).string());
    ShowNamedLines(kMsgCatalogueFilesUnreadable, catalogueUnreadable);
  }
  ShowNamedLines(kMsgCatalogueRowsRefused, catalogueRefused);
  if (!unreadable.empty()) {
    unreadable += "in the folder\n" + ComponentMenuPath(programFolder, 0).parent_path().string();
    ShowErrorMessage(kMsgMenuFilesUnreadable, false, unreadable.c_str());
  }
  ShowNamedLines(kMsgMenuRowsRefused, refused);
  return data;
}

const CComponentMenu& ComponentData::GetMenu(int nMenu) const {
  TORVANE_VERIFY(nMenu >= 0 && nMenu < kComponentMenuCount, kSource);
  return m_menus[static_cast<size_t>(nMenu)];
}

const ComponentMenuTable& ComponentData::GetTable(int nMenu) const {
  TORVANE_VERIFY(nMenu >= 0 && nMenu < kComponentMenuCount, kSource);
  return m_tables[static_cast<size_t>(nMenu)];
}

void LoadComponentData(const std::filesystem::path& programFolder,
                       const ComponentMenuCheck* pCheck) {
  g_pComponentData = ComponentData::Load(programFolder, pCheck);
}

void LoadComponentData() {
  LoadComponentData(GetAppDirectory());
}

void FreeComponentData() {
  g_pComponentData.reset();
}

bool IsComponentDataLoaded() {
  return g_pComponentData != nullptr;
}

const ComponentData& GetComponentData() {
  TORVANE_VERIFY(g_pComponentData, kSource);
  return *g_pComponentData;
}

ComponentDataUser::ComponentDataUser() : ComponentDataUser(GetAppDirectory()) {}

ComponentDataUser::ComponentDataUser(const std::filesystem::path& programFolder) {
  Hold(programFolder, nullptr);
}

void ComponentDataUser::Hold(const std::filesystem::path& programFolder,
                             const ComponentMenuCheck* pCheck) {
  TORVANE_VERIFY(!m_bHolding, kSource);
  if (g_nDocumentCount == 0) LoadComponentData(programFolder, pCheck);
  ++g_nDocumentCount;
  m_bHolding = true;
}

ComponentDataUser::~ComponentDataUser() {
  if (m_bHolding && --g_nDocumentCount == 0) FreeComponentData();
}

int ComponentDataUser::GetDocumentCount() {
  return g_nDocumentCount;
}
