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

std::unique_ptr<CSpreadSheet> OpenSheet(const std::filesystem::path& path) {
  auto sheet = CSpreadSheet::Open(path);
  TORVANE_VERIFY(sheet, kSource);
  return sheet;
}

// Menu files that cannot serve, and rows left out of their menus.
constexpr uint16_t kMsgMenuRowsRefused = 183;
constexpr uint16_t kMsgMenuFilesUnreadable = 184;
// A box names this many rows and counts the rest.
constexpr size_t kMaxNamedRows = 12;

// A menu file's sheet, or why there is none. Text with a zero byte (UTF-16
// or UTF-32, with or without a byte-order mark) is no menu of tabbed lines.
std::unique_ptr<CSpreadSheet> OpenMenuSheet(const std::filesystem::path& path, std::string& why) {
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
  data->m_pCatalog = OpenSheet(CatalogPath(programFolder));
  data->m_catalogIndex = ParseCamCatalog(*data->m_pCatalog);
  std::string unreadable;            // one line a file
  std::vector<std::string> refused;  // one line a cell
  for (int nMenu = 0; nMenu < kComponentMenuCount; ++nMenu) {
    const std::string file = ComponentMenuFiles[static_cast<size_t>(nMenu)];
    // The menu's sheet is needed only while its menu is built.
    std::string why;
    const auto sheet = OpenMenuSheet(ComponentMenuPath(programFolder, nMenu), why);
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
      if (const auto cell = pCheck->m_table(nMenu, table))
        refused.push_back(MenuCellText(nMenu, *cell));
    }
  }
  data->m_pNotes = OpenSheet(NotesPath(programFolder));

  if (!unreadable.empty()) {
    unreadable += "in the folder\n" + ComponentMenuPath(programFolder, 0).parent_path().string();
    ShowErrorMessage(kMsgMenuFilesUnreadable, false, unreadable.c_str());
  }
  if (!refused.empty()) {
    std::string rows;
    for (size_t k = 0; k < refused.size() && k < kMaxNamedRows; ++k)
      rows += (k ? "\n" : "") + refused[k];
    if (refused.size() > kMaxNamedRows)
      rows += "\nand " + std::to_string(refused.size() - kMaxNamedRows) + " more";
    ShowErrorMessage(kMsgMenuRowsRefused, false, rows.c_str());
  }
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
