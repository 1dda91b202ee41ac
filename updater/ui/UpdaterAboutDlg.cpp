/*
 * Builds the about box in a fixed 330 by 220 dialog: a drawn banner, two copies of the program's
 * mark, the version read from the program file's version block, the maker's line and a hyperlink
 * to the web address, then an OK button. Each numbered control gets its number as its object name,
 * which is how GetControl finds it. DoModal runs exec inside a CModalLoopScope, and the dialog
 * ends with IDOK or IDCANCEL through done.
 */
#include "ui/UpdaterAboutDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

#include "engine/UpdaterPresenter.h"
#include "foundation/FileVersion.h"
#include "foundation/Language.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "foundation/TextFormat.h"
#include "ui/DeferredDelete.h"
#include "ui/HyperLink.h"
#include "ui/UpdaterBitmaps.h"

namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// Sets the widget's number as its object name, the key that GetControl searches by.
template <typename T>
T* Named(T* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

}  // namespace

CUpdaterAboutDlg::CUpdaterAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowIcon(UpdaterBitmaps::GetBigWindowIcon());
  setWindowTitle(Q(LoadLanguageString(10059)));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setFixedSize(330, 220);

  auto* banner = Named(new QLabel(this), kBannerId);
  banner->setPixmap(
      QPixmap::fromImage(UpdaterBitmaps::GetBitmap(UpdaterBitmaps::kBitmapAboutBanner)));
  banner->setGeometry(0, 0, 330, 60);

  auto* picture = Named(new QLabel(this), 1087);
  picture->setPixmap(
      QPixmap::fromImage(UpdaterBitmaps::GetBitmap(UpdaterBitmaps::kBitmapAboutPicture)));
  picture->setGeometry(12, 72, 32, 32);
  // This label gets no number, so GetControl cannot reach it.
  auto* picture2 = new QLabel(this);
  picture2->setPixmap(
      QPixmap::fromImage(UpdaterBitmaps::GetBitmap(UpdaterBitmaps::kBitmapAboutPicture2)));
  picture2->setGeometry(12, 120, 32, 32);

  auto* label = Named(new QLabel(Q(LoadLanguageString(10060)), this), kVersionLabelId);
  label->setGeometry(56, 74, 120, 20);
  CFileVersion version;
  std::string versionText;
  // A program file without a version block leaves the edit empty, and the dialog still opens.
  if (version.Load(CPaths::GetInstance().GetProgramPath())) versionText = version.GetFileVersion();
  auto* versionEdit = Named(new QLineEdit(Q(versionText), this), kVersionId);
  versionEdit->setReadOnly(true);
  versionEdit->setGeometry(180, 72, 138, 22);

  // The label is built without a parent; setParent below puts it into the dialog before it is
  // placed.
  auto* maker = Named(
      new QLabel(Q(FormatText(
          "%s %s, %s.", {LoadLanguageString(10061), kUpdaterDeveloper, kUpdaterReleaseDate}))),
      kMakerId);
  maker->setParent(this);
  maker->setWordWrap(true);
  maker->setGeometry(56, 110, 262, 34);

  const CSettings& settings = CSettings::GetInstance();
  auto* link = Named(new CHyperLink(Q(kUpdaterWebAddress), true, this), kWebLinkId);
  link->SetText(Q(kUpdaterWebAddress));
  link->SetLinkColor(settings.GetLinkColor());
  link->SetHoverColor(settings.GetLinkHoverColor());
  link->setGeometry(56, 148, 262, 20);

  auto* ok = Named(new QPushButton(Q(LoadLanguageString(10001)), this), kOkId);
  // The button is right-aligned: width 330 minus a 12-pixel margin minus the button's 80 gives x =
  // 238.
  ok->setGeometry(330 - 12 - 80, 184, 80, 24);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { done(IDOK); });
}

// Escape and the close button end the dialog with IDCANCEL, the counterpart of OK's IDOK, rather
// than QDialog's own Rejected code.
void CUpdaterAboutDlg::reject() {
  done(IDCANCEL);
}

int CUpdaterAboutDlg::DoModal() {
  CModalLoopScope scope;
  return exec();
}

QWidget* CUpdaterAboutDlg::GetControl(int id) const {
  // Only direct children are searched, and every numbered control is parented to the dialog
  // itself.
  return findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}
