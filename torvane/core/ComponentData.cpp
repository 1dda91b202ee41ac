#include "ComponentData.h"

#include "Misc/AppDirectory.h"
#include "Misc/ErrCode.h"

namespace {

constexpr const char* kSource = "ComponentData";

std::unique_ptr<ComponentData> g_pComponentData;
int g_nDocumentCount = 0;

std::unique_ptr<CSpreadSheet> OpenSheet(const std::filesystem::path& path) {
  auto sheet = CSpreadSheet::Open(path);
  TORVANE_VERIFY(sheet, kSource);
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

std::unique_ptr<ComponentData> ComponentData::Load(const std::filesystem::path& programFolder) {
  std::unique_ptr<ComponentData> data(new ComponentData());
  data->m_pCatalog = OpenSheet(CatalogPath(programFolder));
  data->m_catalogIndex = ParseCamCatalog(*data->m_pCatalog);
  for (int nMenu = 0; nMenu < kComponentMenuCount; ++nMenu) {
    // The menu's sheet is needed only while its menu is built.
    const auto sheet = OpenSheet(ComponentMenuPath(programFolder, nMenu));
    BuildComponentMenu(data->m_menus[nMenu], data->m_tables[nMenu], *sheet);
  }
  data->m_pNotes = OpenSheet(NotesPath(programFolder));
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

void LoadComponentData(const std::filesystem::path& programFolder) {
  g_pComponentData = ComponentData::Load(programFolder);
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
  if (g_nDocumentCount == 0) LoadComponentData(programFolder);
  ++g_nDocumentCount;
}

ComponentDataUser::~ComponentDataUser() {
  if (--g_nDocumentCount == 0) FreeComponentData();
}

int ComponentDataUser::GetDocumentCount() {
  return g_nDocumentCount;
}
