/*
 * Builds a fixed-size dialog that lets the user pick the language for the update from the language
 * files found in the updater folder's "lng" folder. FillLanguageList loads each candidate file
 * through the CLanguage singleton to read its declared name, then resets the singleton. The
 * constructor calls FillLanguageList first and only then fills the drop-down from m_entries. OnOK
 * maps the chosen title back to a file name, stores it in the settings and, if asked, in the
 * settings file.
 */
#include "ui/LanguageDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <filesystem>
#include <system_error>

#include "engine/UpdaterPresenter.h"
#include "foundation/Language.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "platform/AsciiText.h"
#include "platform/IniFile.h"
#include "ui/BitmapStatic.h"
#include "ui/ControlIds.h"
#include "ui/DeferredDelete.h"
#include "ui/UpdaterBitmaps.h"

using ControlIds::ToQString;
using ControlIds::WithId;

namespace {

constexpr int kWidth = 330;
constexpr int kHeight = 150;

}  // namespace

CLanguageDlg::CLanguageDlg(QWidget* parent) : QDialog(parent) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowIcon(UpdaterBitmaps::GetBigWindowIcon());
  setWindowTitle("Updater - Select language");
  setFixedSize(kWidth, kHeight);

  auto* bitmap = WithId(new CBitmapStatic(this), kBitmapId);
  bitmap->SetBitmap(UpdaterBitmaps::kBitmapLanguage);
  bitmap->setGeometry(12, 12, 48, 48);

  auto* label = new QLabel("Select the language to use during the update:", this);
  label->setWordWrap(true);
  label->setGeometry(72, 12, kWidth - 84, 34);
  m_list = WithId(new QComboBox(this), kListId);
  m_list->setGeometry(72, 50, kWidth - 84, 24);
  m_remember = WithId(new QCheckBox("Remember my preference", this), kRememberId);
  m_remember->setGeometry(72, 82, kWidth - 84, 20);

  auto* ok = WithId(new QPushButton("OK", this), kOkId);
  ok->setGeometry(kWidth - 92, kHeight - 36, 80, 24);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });

  FillLanguageList(CPaths::GetInstance().GetUpdaterFolder() + "lng/");
  // kOriginal goes in with the scanned titles and is sorted among them, so its position is looked
  // up by text afterwards.
  QStringList titles{kOriginal};
  for (const SEntry& entry : m_entries) titles.push_back(ToQString(entry.title));
  // A sorted list, as the drop-down sorts its entries.
  titles.sort(Qt::CaseInsensitive);
  m_list->addItems(titles);
  m_list->setCurrentIndex(m_list->findText(kOriginal));
}

void CLanguageDlg::FillLanguageList(const std::string& folder) {
  CLanguage& language = CLanguage::GetInstance();
  std::error_code ec;
  // The error_code form never throws: a missing folder sets ec and the loop does not run, and a
  // listing error ends the loop with the entries found so far.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    // Checked before each file, so no more than kMaxEntries are added.
    if (m_entries.size() >= kMaxEntries) break;
    const std::filesystem::path& path = it->path();
    // "*.xml" matches without regard to case, as the language files are found.
    if (!platform::AsciiEqualNoCase(path.extension().string(), ".xml")) continue;
    // Tested after the extension, so a folder whose name ends in ".xml" is skipped.
    if (!it->is_regular_file(ec)) continue;
    const std::string name = path.stem().string();
    // Files older than the minimum version do not load.
    if (!language.Load(path, name, false)) continue;
    // The name is read right after the load, while this file is the loaded language.
    m_entries.push_back({name, language.GetName()});
  }
  // Clears whichever file was loaded last, so no scanned language stays active.
  language.Reset();
}

int CLanguageDlg::DoModal() {
  CModalLoopScope scope;
  return exec();
}

void CLanguageDlg::reject() {
  // The close box and Escape end with IDCANCEL, and nothing is stored.
  done(IDCANCEL);
}

void CLanguageDlg::OnOK() {
  const std::string chosen = m_list->currentText().toStdString();
  // "default" stays when kOriginal is chosen; if titles repeat, the loop does not stop early, so
  // the last matching entry's name wins.
  std::string name = "default";
  for (const SEntry& entry : m_entries) {
    if (entry.title == chosen) name = entry.name;
  }
  CSettings::GetInstance().SetLanguage(name);
  // The settings get the language either way; only the file write depends on the box.
  if (m_remember->isChecked()) {
    platform::WritePrivateProfileText(
        CPaths::GetInstance().GetUpdaterFolder() + CSettings::kSettingsFileName, "UPDATER",
        "language", name);
  }
  done(IDOK);
}

QWidget* CLanguageDlg::GetControl(int id) const {
  return ControlIds::Find(*this, id);
}
