/*
 * Builds the Folioset setup dialog in code: ten line edits keyed by their number in m_edits, four
 * check boxes bound to CReportSpecs flags through member pointers, two glossary radio buttons and
 * the button row. Every control edits m_specs, the working copy, and UpdateControls writes m_specs
 * back into every control, so each handler changes m_specs first and then calls it. Member maps a
 * field number to its string in m_specs, and TakeOverField copies an edit's single-line text there
 * when editing finishes. accept validates the copy and only then writes it into the document's
 * settings.
 */
#include "Print/FoliosetDlg.h"

#include "FileDialogChooser.h"

#include "Misc/ErrCode.h"
#include "Misc/FileChooser.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <filesystem>

namespace {

constexpr const char* kSource = "FoliosetDlg";
// Set as the maximum length of every edit in OnInitDialog.
constexpr int kMaxFieldLength = 100;

// The ten edit fields in the order of the dialog, with their labels.
struct FieldSpec {
  int nId;
  const char* pszLabel;
};
// Only the eight title-block fields go into the form; the logo and page-bottom fields sit in the
// options grid beside their check boxes.
constexpr FieldSpec kTextFields[] = {
    {2301, "Test/Engine Title:"}, {2304, "Company/Name:"},    {2310, "Address Line 1:"},
    {2312, "Address Line 2:"},    {2314, "Phone/Fax:"},       {2316, "Email/Web:"},
    {2306, "Engine Tester:"},     {2308, "Engine Designer:"},
};
constexpr int kLogoField = 2325;
constexpr int kPageBottomField = 2323;

// Texts are single lines in "Folioset.INI": a pasted line break becomes a blank.
std::string SingleLine(QString text) {
  // "\r\n" is replaced first so one Windows line break becomes one blank, not two: "a\r\nb" gives
  // "a b"; trimming then drops blanks at either end.
  text.replace(QLatin1String("\r\n"), QLatin1String(" "));
  text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
  return text.trimmed().toStdString();
}

}  // namespace

CFoliosetDlg::CFoliosetDlg(const std::string& docTitle, CReportSpecs* pDocSpecs, QWidget* pParent,
                           IFileChooser* pChooser)
    : QDialog(pParent), m_pDocSpecs(pDocSpecs), m_strDocTitle(docTitle), m_pChooser(pChooser) {
  // The document's settings must exist; the dialog works on a copy of them in m_specs until OK.
  TORVANE_VERIFY(pDocSpecs != nullptr, kSource);
  m_specs = *pDocSpecs;
  // Without a chooser the dialog makes its own, kept alive by m_pOwnChooser for as long as
  // m_pChooser points at it.
  if (!m_pChooser) {
    m_pOwnChooser = std::make_unique<CFileDialogChooser>(this);
    m_pChooser = m_pOwnChooser.get();
  }
  m_ask = [this](const QString& text) {
    return QMessageBox::question(this, QStringLiteral("Folioset"), text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  };
  setWindowTitle(QString::fromUtf8("Folioset\u2122 Setup"));

  auto* pGroup = new QGroupBox(tr("Setup"), this);
  pGroup->setObjectName("group2300");
  auto* pForm = new QFormLayout;
  // Each edit is registered by its number in m_edits; editingFinished (Enter or losing the focus)
  // copies its text into m_specs.
  auto addEdit = [&](int nId) {
    auto* pEdit = new QLineEdit(pGroup);
    pEdit->setObjectName(QString("edit%1").arg(nId));
    m_edits[nId] = pEdit;
    connect(pEdit, &QLineEdit::editingFinished, this, [this, nId] { TakeOverField(nId); });
    return pEdit;
  };
  for (const FieldSpec& f : kTextFields) {
    pForm->addRow(tr(f.pszLabel), addEdit(f.nId));
    // A sunken line follows Email/Web and Engine Designer, splitting the title block into three
    // groups.
    if (f.nId == 2316 || f.nId == 2308) {
      auto* pLine = new QFrame(pGroup);
      pLine->setObjectName(f.nId == 2316 ? "line2317" : "line2319");
      pLine->setFrameShape(QFrame::HLine);
      pLine->setFrameShadow(QFrame::Sunken);
      pForm->addRow(pLine);
    }
  }
  auto* pOptions = new QGridLayout;
  // The flag is a pointer to a bool member of CReportSpecs, so one lambda serves all four check
  // boxes; after a click UpdateControls enables or disables the controls that depend on the flag.
  auto makeCheck = [&](int nId, const char* pszText, bool CReportSpecs::*flag) {
    auto* pBox = new QCheckBox(tr(pszText), pGroup);
    pBox->setObjectName(QString("check%1").arg(nId));
    connect(pBox, &QCheckBox::clicked, this, [this, flag](bool bChecked) {
      m_specs.*flag = bChecked;
      UpdateControls();
    });
    return pBox;
  };
  auto makeButton = [&](int nId, const QString& text, QWidget* pParentWidget) {
    auto* pButton = new QPushButton(text, pParentWidget);
    pButton->setObjectName(QString("button%1").arg(nId));
    // Not auto-default, so Enter in an edit presses OK, the default button, rather than a Browse
    // or Save button.
    pButton->setAutoDefault(false);
    return pButton;
  };
  m_pLogo = makeCheck(2318, "Include Logo Bitmap:", &CReportSpecs::m_bLogo);
  m_pLogoBrowse = makeButton(2326, tr("Browse..."), pGroup);
  m_pPageBottom = makeCheck(2321, "Include @ Page Bottom:", &CReportSpecs::m_bPageBottom);
  m_pPageBottomBrowse = makeButton(2324, tr("Browse..."), pGroup);
  m_pToc = makeCheck(2320, "Include Table of Contents", &CReportSpecs::m_bToc);
  m_pGlossary = makeCheck(2322, "Include Glossary:", &CReportSpecs::m_bGlossary);
  m_pFull = new QRadioButton(tr("Full Glossary (5 pages)"), pGroup);
  m_pFull->setObjectName("radio2327");
  m_pMini = new QRadioButton(tr("Mini Glossary (1 page)"), pGroup);
  m_pMini->setObjectName("radio2328");
  auto* pRadios = new QButtonGroup(this);
  pRadios->addButton(m_pFull);
  pRadios->addButton(m_pMini);
  // With exclusive off, clicking a checked radio button would uncheck it; the handlers below check
  // it again.
  pRadios->setExclusive(false);  // neither is checked when neither is chosen
  // Choosing one glossary clears the other, keeping the rule that UpdateControls verifies.
  connect(m_pFull, &QRadioButton::clicked, this, [this] {
    m_specs.m_bFullGlossary = true;
    m_specs.m_bMiniGlossary = false;
    m_pFull->setChecked(true);
    m_pMini->setChecked(false);
  });
  connect(m_pMini, &QRadioButton::clicked, this, [this] {
    m_specs.m_bFullGlossary = false;
    m_specs.m_bMiniGlossary = true;
    m_pFull->setChecked(false);
    m_pMini->setChecked(true);
  });
  pOptions->addWidget(m_pLogo, 0, 0);
  pOptions->addWidget(addEdit(kLogoField), 0, 1);
  pOptions->addWidget(m_pLogoBrowse, 0, 2);
  pOptions->addWidget(m_pPageBottom, 1, 0);
  pOptions->addWidget(addEdit(kPageBottomField), 1, 1);
  pOptions->addWidget(m_pPageBottomBrowse, 1, 2);
  pOptions->addWidget(m_pToc, 2, 0);
  pOptions->addWidget(m_pGlossary, 3, 0);
  pOptions->addWidget(m_pFull, 3, 1);
  pOptions->addWidget(m_pMini, 4, 1);
  connect(m_pLogoBrowse, &QPushButton::clicked, this, [this] { OnBrowse(true); });
  connect(m_pPageBottomBrowse, &QPushButton::clicked, this, [this] { OnBrowse(false); });

  auto* pGroupLayout = new QVBoxLayout(pGroup);
  pGroupLayout->addLayout(pForm);
  pGroupLayout->addLayout(pOptions);

  auto* pButtons = new QDialogButtonBox(this);
  QPushButton* pOk = pButtons->addButton(QDialogButtonBox::Ok);
  pOk->setObjectName("button1");
  pOk->setDefault(true);
  QPushButton* pCancel = pButtons->addButton(QDialogButtonBox::Cancel);
  pCancel->setObjectName("button2");
  QPushButton* pSave = makeButton(2329, tr("Save"), this);
  QPushButton* pRecall = makeButton(2331, tr("Recall Saved"), this);
  QPushButton* pReset = makeButton(2330, tr("Reset All"), this);
  pButtons->addButton(pSave, QDialogButtonBox::ActionRole);
  pButtons->addButton(pRecall, QDialogButtonBox::ActionRole);
  pButtons->addButton(pReset, QDialogButtonBox::ActionRole);
  connect(pButtons, &QDialogButtonBox::accepted, this, &CFoliosetDlg::accept);
  connect(pButtons, &QDialogButtonBox::rejected, this, &CFoliosetDlg::reject);
  connect(pSave, &QPushButton::clicked, this, [this] { OnSave(); });
  connect(pRecall, &QPushButton::clicked, this, [this] { OnRecallSaved(); });
  connect(pReset, &QPushButton::clicked, this, [this] { OnResetAll(); });

  auto* pLayout = new QVBoxLayout(this);
  pLayout->addWidget(pGroup);
  pLayout->addWidget(pButtons);

  // Runs last, because UpdateControls touches every control made above.
  OnInitDialog();
}

CFoliosetDlg::~CFoliosetDlg() = default;

void CFoliosetDlg::OnInitDialog() {
  // Settings the document has not set come from the saved defaults, or, when loading them fails,
  // from defaults built from the document title.
  if (!m_specs.IsSet() && !m_specs.LoadSaved(m_strDocTitle)) m_specs.SetDefaults(m_strDocTitle);
  for (auto& [nId, pEdit] : m_edits) pEdit->setMaxLength(kMaxFieldLength);
  UpdateControls();
  m_edits.at(2301)->setFocus();
}

QLineEdit* CFoliosetDlg::Edit(int nId) const {
  const auto it = m_edits.find(nId);
  TORVANE_VERIFY(it != m_edits.end(), kSource);
  return it->second;
}

// Any number not listed reaches AssertFailure.
std::string* CFoliosetDlg::Member(int nId) {
  switch (nId) {
    case 2301:
      return &m_specs.m_strTitle;
    case 2304:
      return &m_specs.m_strCompany;
    case 2310:
      return &m_specs.m_strAddress1;
    case 2312:
      return &m_specs.m_strAddress2;
    case 2314:
      return &m_specs.m_strPhoneFax;
    case 2316:
      return &m_specs.m_strEmailWeb;
    case 2306:
      return &m_specs.m_strTester;
    case 2308:
      return &m_specs.m_strDesigner;
    case kLogoField:
      return &m_specs.m_strLogoFile;
    case kPageBottomField:
      return &m_specs.m_strPageBottomFile;
  }
  AssertFailure(kSource, __LINE__);
}

void CFoliosetDlg::UpdateControls() {
  // Both glossaries at once breaks the dialog's rule.
  TORVANE_VERIFY(!(m_specs.m_bFullGlossary && m_specs.m_bMiniGlossary), kSource);
  // Every edit is rewritten from m_specs, so text typed but not yet taken over is replaced.
  for (auto& [nId, pEdit] : m_edits) pEdit->setText(QString::fromStdString(*Member(nId)));
  m_pLogo->setChecked(m_specs.m_bLogo);
  // The logo's edit and Browse button follow its check box, the page-bottom ones theirs; the
  // radios follow Include Glossary but keep their checked state while disabled.
  Edit(kLogoField)->setEnabled(m_specs.m_bLogo);
  m_pLogoBrowse->setEnabled(m_specs.m_bLogo);
  m_pPageBottom->setChecked(m_specs.m_bPageBottom);
  Edit(kPageBottomField)->setEnabled(m_specs.m_bPageBottom);
  m_pPageBottomBrowse->setEnabled(m_specs.m_bPageBottom);
  m_pToc->setChecked(m_specs.m_bToc);
  m_pGlossary->setChecked(m_specs.m_bGlossary);
  m_pFull->setEnabled(m_specs.m_bGlossary);
  m_pMini->setEnabled(m_specs.m_bGlossary);
  m_pFull->setChecked(m_specs.m_bFullGlossary);
  m_pMini->setChecked(m_specs.m_bMiniGlossary);
}

void CFoliosetDlg::TakeOverField(int nId) {
  *Member(nId) = SingleLine(Edit(nId)->text());
}

void CFoliosetDlg::TakeOverFields() {
  for (auto& [nId, pEdit] : m_edits) TakeOverField(nId);
}

void CFoliosetDlg::OnBrowse(bool bLogo) {
  FileChooserRequest request;
  request.bFileMustExist = true;
  request.bHideReadOnly = true;
  request.initialFolder = GetFoliosetFolder();
  if (bLogo) {
    request.defaultExtension = "bmp";
    request.proposedName = "*.bmp";
    request.filters = {{"Bitmap Files (*.bmp)", "*.bmp"}, {"All Files (*.*)", "*.*"}};
  } else {
    request.defaultExtension = "txt";
    request.proposedName = "*.txt";
    request.filters = {{"Text Files (*.txt)", "*.txt"}, {"All Files (*.*)", "*.*"}};
  }
  std::string fileName, pathName;
  // Cancelling the chooser leaves the field as it was.
  if (!m_pChooser->Choose(request, fileName, pathName)) return;
  // A file of the report folder is kept by its name, so the settings still
  // hold when the folder moves; any other file by its whole path.
  namespace fs = std::filesystem;
  std::error_code error;
  // With an error code, a failed comparison (a path that does not exist, for one) gives false, so
  // the file is kept by its whole path; "logo.bmp" chosen in the Folioset folder is stored as
  // "logo.bmp".
  const bool bInFolder =
      fs::equivalent(fs::path(pathName).parent_path(), fs::path(GetFoliosetFolder()), error);
  const int nField = bLogo ? kLogoField : kPageBottomField;
  *Member(nField) =
      bInFolder ? fs::path(pathName).filename().string() : fs::absolute(pathName, error).string();
  // Only this field changed, so only its edit is refreshed.
  Edit(nField)->setText(QString::fromStdString(*Member(nField)));
}

void CFoliosetDlg::OnSave() {
  // Taken over first so the text of the field that still has the focus is validated and saved too.
  TakeOverFields();
  TORVANE_VERIFY(m_specs.IsSet(), kSource);
  uint16_t nCode = 0;
  // Invalid settings show the code's message and are neither saved nor asked about.
  if (!m_specs.Validate(nCode)) {
    ShowErrorMessage(nCode);
    return;
  }
  const QString question = QStringLiteral(
      "Do you want to change the default settings for Folioset setup? \n\nThis change will "
      "affect new documents and documents without Folioset settings specified.");
  // Only a Yes stores the copy as the default; a No leaves it in the dialog.
  if (m_ask(question)) m_specs.SaveAsDefault();
}

void CFoliosetDlg::OnResetAll() {
  // Changes only the copy; the document's settings change only if OK follows.
  m_specs.Clear();
  m_specs.SetDefaults(m_strDocTitle);
  UpdateControls();
}

void CFoliosetDlg::OnRecallSaved() {
  // Replaces the copy only; OK still has to follow for the document to get it.
  m_specs.LoadSaved(m_strDocTitle);
  UpdateControls();
}

void CFoliosetDlg::accept() {
  // Enter closes the dialog while a field still has the focus: take its
  // latest text over first.
  TakeOverFields();
  uint16_t nCode = 0;
  if (!m_specs.Validate(nCode)) {
    ShowErrorMessage(nCode);
    return;
  }
  *m_pDocSpecs = m_specs;
  QDialog::accept();
}
