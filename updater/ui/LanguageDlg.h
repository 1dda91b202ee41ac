// The language choice of the start-up (LANGUAGE "user"): the language files
// of the updater folder's "lng" folder by their declared names, and
// "English (original)" for the built-in texts. Its texts are fixed, since no
// language is loaded when it opens.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;

class CLanguageDlg : public QDialog {
 public:
  static constexpr int kListId = 1083;
  static constexpr int kRememberId = 1082;
  static constexpr int kBitmapId = 1089;
  static constexpr int kOkId = 1;
  static constexpr size_t kMaxEntries = 128;
  static constexpr const char* kOriginal = "English (original)";

  struct SEntry {
    std::string name;   // the file name without its extension: the setting
    std::string title;  // the language's name as its file declares it
  };

  explicit CLanguageDlg(QWidget* parent = nullptr);

  // IDOK after storing the choice; IDCANCEL (close box, Escape) stores
  // nothing.
  int DoModal();
  void reject() override;
  void OnOK();

  // Adds every language file of the folder that loads (in listing order, at
  // most kMaxEntries in all), then clears the loaded language again.
  void FillLanguageList(const std::string& folder);
  const std::vector<SEntry>& GetEntries() const { return m_entries; }

  QWidget* GetControl(int id) const;

 private:
  std::vector<SEntry> m_entries;
  QComboBox* m_list = nullptr;
  QCheckBox* m_remember = nullptr;
};
