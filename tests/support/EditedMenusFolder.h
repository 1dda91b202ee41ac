// Test helper: menu files are plain text a user may edit. A program folder
// with the menus and notes of an installed one (and the headings of its
// catalogue, no cams), whose menu cells a test replaces one file at a time.
#pragma once

#include "ComponentData.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class EditedMenusFolder {
 public:
  // With bWholeCatalogue the folder's catalogue and maps are the installed
  // ones, for tests whose engines need cams and blowers.
  explicit EditedMenusFolder(std::filesystem::path installed, bool bWholeCatalogue = false)
      : m_installed(std::move(installed)) {
    const auto from = ComponentDataFolder(m_installed);
    const auto to = ComponentDataFolder(m_folder.Path());
    std::filesystem::create_directories(to);
    std::filesystem::copy(from / "Parts", to / "Parts");
    std::filesystem::copy_file(NotesPath(m_installed), NotesPath(m_folder.Path()));
    if (bWholeCatalogue) {
      // The compressor maps too: blowers are sized and run from them.
      std::filesystem::create_symlink(std::filesystem::absolute(CatalogPath(m_installed)),
                                      CatalogPath(m_folder.Path()));
      std::filesystem::create_directory_symlink(std::filesystem::absolute(from / "Maps"),
                                                to / "Maps");
      return;
    }
    // The catalogue's heading rows only: no cam is needed here, and each
    // document of a test loads the catalogue anew.
    std::ifstream in(CatalogPath(m_installed), std::ios::binary);
    std::ofstream out(CatalogPath(m_folder.Path()), std::ios::binary);
    std::string line;
    for (int nRow = 1; nRow <= 5 && std::getline(in, line); ++nRow) out << line << "\n";
  }

  // Replaces column nColumn (counted from 1) of the row whose key is key in
  // menu nMenu's file and returns the row's number; the file's other rows
  // stay as they are. Restore puts the installed file back.
  int Replace(int nMenu, std::string_view key, int nColumn, const std::string& text) {
    return EditRow(nMenu, key, [&](std::vector<std::string>& cells) {
      if (cells.size() < static_cast<size_t>(nColumn)) cells.resize(static_cast<size_t>(nColumn));
      cells[static_cast<size_t>(nColumn - 1)] = text;
    });
  }
  // Cuts the row whose key is key after its first nCells cells; its number.
  int CutRow(int nMenu, std::string_view key, int nCells) {
    return EditRow(nMenu, key, [&](std::vector<std::string>& cells) {
      cells.resize(std::min(cells.size(), static_cast<size_t>(nCells)));
    });
  }
  // Takes the row whose key is key out of menu nMenu's file; its number.
  int RemoveRow(int nMenu, std::string_view key) {
    return EditRow(nMenu, key, [](std::vector<std::string>& cells) { cells.clear(); });
  }
  // Menu nMenu's file holds these bytes, or is gone.
  void Write(int nMenu, const std::string& bytes) {
    Restore();
    m_nEdited = nMenu;
    std::ofstream(ComponentMenuPath(m_folder.Path(), nMenu), std::ios::binary | std::ios::trunc)
        << bytes;
  }
  void Remove(int nMenu) {
    Restore();
    m_nEdited = nMenu;
    std::filesystem::remove(ComponentMenuPath(m_folder.Path(), nMenu));
  }

  void Restore() {
    if (m_nEdited < 0) return;
    std::filesystem::copy_file(ComponentMenuPath(m_installed, m_nEdited),
                               ComponentMenuPath(m_folder.Path(), m_nEdited),
                               std::filesystem::copy_options::overwrite_existing);
    m_nEdited = -1;
  }
  const std::filesystem::path& Path() const { return m_folder.Path(); }

 private:
  // edit changes the cells of the row whose key is key; no cells left drops
  // the row. The row's number, 0 when no row has the key.
  template <typename Edit>
  int EditRow(int nMenu, std::string_view key, Edit edit) {
    Restore();
    m_nEdited = nMenu;
    const auto path = ComponentMenuPath(m_folder.Path(), nMenu);
    std::ifstream in(path, std::ios::binary);
    std::string line, out;
    int nRow = 0, nFound = 0;
    while (std::getline(in, line)) {
      ++nRow;
      std::vector<std::string> cells(1);
      for (const char c : line) {
        if (c == '\t')
          cells.emplace_back();
        else
          cells.back().push_back(c);
      }
      if (cells.size() > 1 && cells[1] == key) {
        nFound = nRow;
        edit(cells);
        if (cells.empty()) continue;
        line.clear();
        for (size_t k = 0; k < cells.size(); ++k) line += (k ? "\t" : "") + cells[k];
      }
      out += line + "\n";
    }
    in.close();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << out;
    return nFound;
  }

  std::filesystem::path m_installed;
  TempFolder m_folder;
  int m_nEdited = -1;
};
