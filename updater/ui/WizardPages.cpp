/*
 * Builds the pages of the full-mode wizard: a base page and the welcome, check, HTML message,
 * licence, section choice, download, install, finish and rollback pages. Each page reads the
 * update context (info, settings, sections, functions) from its CModeFullSheet and hands Next and
 * Finish back to the sheet; validatePage refuses QWizard's own move unless the sheet is
 * navigating. Pages set their texts in OnSetActive, and progress arrives through OnFileProgress
 * and OnTotalProgress, which do nothing in the base. Numbered controls carry their numbers as
 * object names, which GetControl uses to find them.
 */
#include "ui/WizardPages.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QRadioButton>
#include <QVBoxLayout>

#include "engine/UpdateProcess.h"
#include "foundation/Functions.h"
#include "foundation/InstalledSections.h"
#include "foundation/Language.h"
#include "foundation/Settings.h"
#include "foundation/UpdateInfo.h"
#include "ui/CheckTreeCtrl.h"
#include "ui/HyperLink.h"
#include "ui/ModeFullSheet.h"
#include "ui/ReadOnlyEdit.h"
#include "ui/WebBrowser.h"

namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// Returns the language string with that number as a QString.
QString Text(int number) {
  return Q(LoadLanguageString(number));
}

template <typename T>
T* Named(T* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

// A bar from 0 to 100 at 0, with its percent text.
void ResetBar(QProgressBar* bar, QLabel* percent) {
  bar->setRange(0, 100);
  bar->setValue(0);
  percent->setText("0%");
}

void ShowTotal(int percent, QProgressBar* bar, QLabel* percentText, QLabel* label) {
  bar->setValue(percent);
  // "%%" is a literal percent sign, so 42 is shown as "42%".
  percentText->setText(Q(FormatText("%d%%", {percent})));
  label->setText(Text(10041));
}

void UseLinkColours(CHyperLink* link, const CSettings& settings) {
  link->SetLinkColor(settings.GetLinkColor());
  link->SetHoverColor(settings.GetLinkHoverColor());
}

}  // namespace

// ---------------------------------------------------------------------------

CModeFullPage::CModeFullPage(CModeFullSheet& sheet, int headerTitle, int headerSubtitle,
                             bool subtitleHasName)
    : m_sheet(sheet) {
  // A zero title, as the welcome and finish pages pass, leaves title and subtitle unset; those
  // pages show the watermark instead of a header.
  if (headerTitle != 0) {
    setTitle(Text(headerTitle));
    // With subtitleHasName, the application name fills the subtitle's placeholder.
    setSubTitle(subtitleHasName ? Q(FormatLanguageString(headerSubtitle, {AppName().toStdString()}))
                                : Text(headerSubtitle));
  }
  // The constructor installs the layout on the page; later code reaches it through layout() and
  // casts it back to QVBoxLayout.
  new QVBoxLayout(this);
}

void CModeFullPage::OnWizardNext() {
  m_sheet.OnWizardButton(CModeFullSheet::kButtonNext);
}

void CModeFullPage::OnWizardFinish() {
  m_sheet.OnWizardButton(CModeFullSheet::kButtonFinish);
}

// These do nothing here, so progress sent to a page without bars is dropped.
void CModeFullPage::OnFileProgress(int, const QString&) {}
void CModeFullPage::OnTotalProgress(int) {}

QWidget* CModeFullPage::GetControl(int id) const {
  // The search is recursive, unlike the about box's, so controls inside nested layouts are found
  // too.
  return findChild<QWidget*>(QString::number(id));
}

// QWizard calls this on Next. While the sheet is moving pages itself, the move is allowed;
// otherwise the click goes to the sheet and the page stays, so the sheet alone picks the next
// page.
bool CModeFullPage::validatePage() {
  if (m_sheet.IsNavigating()) return true;
  OnWizardNext();
  return false;
}

void CModeFullPage::UseWatermark() {
  // The watermark comes from CModeFullSheet::LoadWatermarkBitmap, given the settings' large logo.
  setPixmap(
      QWizard::WatermarkPixmap,
      QPixmap::fromImage(CModeFullSheet::LoadWatermarkBitmap(Context().settings->GetLogoLarge())));
  // The page lies on white beside its picture.
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Qt::white);
  setPalette(colours);
  // Without autoFillBackground, the white Window colour would not be painted.
  setAutoFillBackground(true);
}

QString CModeFullPage::AppName() const {
  return Q(Context().settings->GetApplicationName());
}

const SUpdateProcessContext& CModeFullPage::Context() const {
  return m_sheet.GetContext();
}

QLabel* CModeFullPage::AddLabel(int id, QWidget* parent) {
  // A label given a parent is only created; the caller places it in its own layout, as the
  // progress rows and the selection side panel do.
  auto* label = Named(new QLabel(parent ? parent : this), id);
  // Plain text keeps language strings and item names from being read as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  if (!parent) layout()->addWidget(label);
  return label;
}

void CModeFullPage::AddProgressRow(int labelId, int barId, int percentId, QLabel*& label,
                                   QProgressBar*& bar, QLabel*& percent) {
  label = AddLabel(labelId);
  // No wrapping, so a long item name stays on one line.
  label->setWordWrap(false);
  auto* row = new QHBoxLayout;
  bar = Named(new QProgressBar(this), barId);
  bar->setTextVisible(false);
  percent = AddLabel(percentId, this);
  percent->setMinimumWidth(40);
  percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(bar, 1);
  row->addWidget(percent);
  // addLayout exists only on box layouts; the cast holds because the base constructor installed a
  // QVBoxLayout.
  static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

// ---------------------------------------------------------------------------

CModeFullPropWelcome::CModeFullPropWelcome(CModeFullSheet& sheet) : CModeFullPage(sheet, 0, 0) {
  UseWatermark();
  QLabel* title = AddLabel(1009);
  QFont font("Verdana Bold");
  font.setPixelSize(19);
  font.setBold(true);
  title->setFont(font);
  title->setText(Text(10033));
  // The body label is left empty here; OnSetActive fills in the application name on each visit.
  AddLabel(1001);
  static_cast<QVBoxLayout*>(layout())->addStretch();
}

void CModeFullPropWelcome::OnSetActive() {
  static_cast<QLabel*>(GetControl(1001))
      ->setText(Q(FormatLanguageString(10032, {AppName().toStdString()})));
}

// ---------------------------------------------------------------------------

CModeFullPropCheck::CModeFullPropCheck(CModeFullSheet& sheet) : CModeFullPage(sheet, 10034, 10069) {
  m_explanation = AddLabel(1001);
  static_cast<QVBoxLayout*>(layout())->addSpacing(8);
  m_status = AddLabel(1002);
  m_featuresLabel = AddLabel(1017);
  m_featuresLabel->hide();
  // One hidden link per slot of m_features, numbered from kFirstFeatureId; ShowResult fills at
  // most that many.
  for (size_t i = 0; i < m_features.size(); ++i) {
    auto* link = Named(new CHyperLink({}, true, this), kFirstFeatureId + static_cast<int>(i));
    link->SetId(kFirstFeatureId + static_cast<int>(i));
    link->hide();
    layout()->addWidget(link);
    m_features[i] = link;
  }
  static_cast<QVBoxLayout*>(layout())->addStretch();
}

void CModeFullPropCheck::OnSetActive() {
  m_explanation->setText(Q(FormatLanguageString(10039, {AppName().toStdString()})));
  m_status->setText(Text(10052));
  m_featuresLabel->hide();
}

void CModeFullPropCheck::ShowResult(bool newVersion) {
  const CUpdateInfo& info = *Context().info;
  // Without a new version, only the status line changes.
  if (!newVersion) {
    m_status->setText(Text(10053));
    return;
  }
  m_status->setText(Q(FormatLanguageString(10054, {info.GetVersion()})));
  m_featuresLabel->setText(Text(10045) + ":\n");
  // count is the smaller of the feature count and the number of link slots, so features past the
  // last slot are not shown.
  const int count = std::min(info.GetFeatureCount(), static_cast<int>(m_features.size()));
  for (int i = 0; i < count; ++i) {
    const CUpdateInfo::Feature feature = info.GetFeature(i);
    CHyperLink* link = m_features[static_cast<size_t>(i)];
    // Each line is two spaces, a » (U+00BB) and the feature's first part; the second part becomes
    // the link target.
    link->SetText(QString("  ") + QChar(0xBB) + " " + Q(feature.first));
    link->SetUrl(Q(feature.second));
    link->SetSizeToText(true);
    UseLinkColours(link, *Context().settings);
    link->setMinimumHeight(link->fontMetrics().height());
    link->show();
  }
  m_featuresLabel->setVisible(count > 0);
}

// ---------------------------------------------------------------------------

CModeFullPropHtmlMessage::CModeFullPropHtmlMessage(CModeFullSheet& sheet)
    : CModeFullPage(sheet, 10085, 10086, true) {
  m_view = Named(new CWebBrowser(this), 1050);
  layout()->addWidget(m_view);
  layout()->setContentsMargins(0, 0, 0, 0);
  // m_browser holds the same widget as an IWebBrowser, and Navigate is called through that
  // interface.
  m_browser = m_view;
  m_timer.setInterval(kTickMilliseconds);
  connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
}

void CModeFullPropHtmlMessage::OnSetActive() {
  const CUpdateInfo& info = *Context().info;
  m_browser->Navigate(info.GetHtmlMessageUrl());
  m_timer.stop();
  m_remaining = 0;
  // A time of 0 or less means no countdown; OnStepShown then enables Next.
  if (info.GetHtmlMessageTime() > 0) {
    // One is added because OnTimer decrements before it shows the count: a time of 5 sets 6, the
    // call below shows "(5)", each tick shows one less, and the fifth tick reaches 0, restores the
    // plain text and enables Next.
    m_remaining = info.GetHtmlMessageTime() + 1;
    OnTimer();
    m_timer.start();
  }
}

void CModeFullPropHtmlMessage::OnStepShown() {
  // Next is enabled here only when no countdown runs; otherwise OnTimer enables it when the count
  // reaches 0.
  if (Context().info->GetHtmlMessageTime() <= 0)
    m_sheet.SetWizardButtons(CModeFullSheet::PSWIZB_NEXT);
}

void CModeFullPropHtmlMessage::OnKillActive() {
  // Leaving during a countdown stops it and restores the plain Next text, which would otherwise
  // keep its count on the next page.
  if (!m_timer.isActive()) return;
  m_timer.stop();
  m_sheet.setButtonText(QWizard::NextButton, Text(10005));
}

void CModeFullPropHtmlMessage::OnTimer() {
  --m_remaining;
  if (m_remaining > 0) {
    m_sheet.setButtonText(QWizard::NextButton,
                          Q(FormatText("%s (%d)", {LoadLanguageString(10005), m_remaining})));
    return;
  }
  m_sheet.setButtonText(QWizard::NextButton, Text(10005));
  m_sheet.SetWizardButtons(CModeFullSheet::PSWIZB_NEXT);
  m_timer.stop();
}

// ---------------------------------------------------------------------------

CModeFullPropLicense::CModeFullPropLicense(CModeFullSheet& sheet)
    : CModeFullPage(sheet, 10077, 10078) {
  m_text = Named(new CReadOnlyEdit(this), 1036);
  m_accept = Named(new QRadioButton(this), 1037);
  m_decline = Named(new QRadioButton(this), 1038);
  layout()->addWidget(m_text);
  layout()->addWidget(m_accept);
  layout()->addWidget(m_decline);
  connect(m_accept, &QRadioButton::clicked, this,
          [this] { m_sheet.SetWizardButtons(CModeFullSheet::PSWIZB_NEXT); });
  // Decline passes 0 and so disables Next; only Accept enables it.
  connect(m_decline, &QRadioButton::clicked, this, [this] { m_sheet.SetWizardButtons(0); });
}

void CModeFullPropLicense::OnSetActive() {
  m_accept->setText(Text(10079));
  m_decline->setText(Text(10080));
  m_text->setPlainText(Q(Context().info->GetLicense()));
  // Each visit starts with Decline checked, so the licence must be accepted again.
  m_decline->setChecked(true);
  m_decline->setFocus();
}

// ---------------------------------------------------------------------------

CModeFullPropSelectUpdate::CModeFullPropSelectUpdate(CModeFullSheet& sheet)
    : CModeFullPage(sheet, 10075, 10076) {
  m_explanation = AddLabel(1001);
  auto* row = new QHBoxLayout;
  m_tree = Named(new CCheckTreeCtrl(this), 1033);
  m_tree->setHeaderHidden(true);
  m_tree->viewport()->installEventFilter(this);
  row->addWidget(m_tree, 1);
  auto* side = new QVBoxLayout;
  m_title = AddLabel(1034, this);
  QFont bold = m_title->font();
  bold.setPixelSize(15);
  bold.setBold(true);
  m_title->setFont(bold);
  m_description = AddLabel(1035, this);
  m_link = Named(new CHyperLink({}, true, this), 1052);
  m_link->SetId(1052);
  m_link->SetSizeToText(true);
  UseLinkColours(m_link, *Context().settings);
  m_link->setMinimumHeight(m_link->fontMetrics().height());
  side->addWidget(m_title);
  side->addWidget(m_description);
  side->addWidget(m_link);
  side->addStretch();
  row->addLayout(side, 1);
  static_cast<QVBoxLayout*>(layout())->addLayout(row, 1);
}

void CModeFullPropSelectUpdate::OnSetActive() {
  const CUpdateInfo& info = *Context().info;
  const CInstalledSections& installed = *Context().sections;
  m_explanation->setText(Q(FormatLanguageString(10074, {AppName().toStdString()})));
  m_title->clear();
  m_description->clear();
  m_tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_tree->clear();

  // Each top-level name once, as its last section describes it.
  std::vector<std::string> listed;
  for (int i = 0; i < info.GetSectionCount(); ++i) {
    const CUpdateSection* first = info.GetSection(i);
    // Sections with a parent are not listed at the top level.
    if (!first->GetParent().empty()) continue;
    const std::string& name = first->GetName();
    if (std::find(listed.begin(), listed.end(), name) != listed.end()) continue;
    listed.push_back(name);
    const CUpdateSection* last = first;
    // Later sections of the same name overwrite last, so the one furthest down the list wins:
    // "app" 1.0 at index 0 and 1.2 at index 3 give 1.2.
    for (int j = i + 1; j < info.GetSectionCount(); ++j) {
      if (info.GetSection(j)->GetName() == name) last = info.GetSection(j);
    }
    // A name is listed only when CompareVersions returns 1 for the offered version against the
    // installed one; every other result skips it.
    if (Context().functions->CompareVersions(last->GetVersion(), installed.GetVersion(name)) != 1)
      continue;
    m_tree->AddItem(Q(last->GetTitle()), last->GetDefaultCheck(), last->IsEnabled());
  }
  m_tree->SetKeepExpanded(true);
  // With an empty tree there is nothing to choose, so the page asks the sheet to go on at once.
  if (m_tree->topLevelItemCount() == 0) m_sheet.OnWizardButton(CModeFullSheet::kButtonNext);

  m_link->SetText(Text(10087));
  // The side panel starts with section 0 of the info.
  if (info.GetSectionCount() > 0) {
    const CUpdateSection& section = *info.GetSection(0);
    ShowSection(Q(section.GetTitle()), Q(section.GetDescription()), Q(section.GetUrl()));
  }
}

void CModeFullPropSelectUpdate::ShowSection(const QString& title, const QString& description,
                                            const QString& url) {
  m_title->setText(title);
  m_description->setText(description);
  m_link->SetUrl(url);
  m_link->setVisible(!url.isEmpty());
}

bool CModeFullPropSelectUpdate::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_tree->viewport() && event->type() == QEvent::MouseButtonRelease) {
    // position() gives viewport coordinates, the ones itemAt expects.
    OnTreeClick(static_cast<QMouseEvent*>(event)->position().toPoint());
  }
  // The event is not consumed, so the tree still gets the release, for example to toggle a check.
  return CModeFullPage::eventFilter(watched, event);
}

void CModeFullPropSelectUpdate::OnTreeClick(const QPoint& position) {
  QTreeWidgetItem* item = m_tree->itemAt(position);
  // A click on empty space falls back to the current item; with neither, the panel is cleared.
  if (!item) item = m_tree->currentItem();
  if (!item) {
    m_title->clear();
    m_description->clear();
    return;
  }
  const CUpdateInfo& info = *Context().info;
  const std::string title = item->text(0).toStdString();
  const CUpdateSection* match = nullptr;
  // Sections are matched by title, and the last section with that title wins.
  for (int i = 0; i < info.GetSectionCount(); ++i) {
    if (info.GetSection(i)->GetTitle() == title) match = info.GetSection(i);
  }
  ShowSection(item->text(0), match ? Q(match->GetDescription()) : QString(),
              match ? Q(match->GetUrl()) : QString());
  m_tree->setCurrentItem(item);
}

void CModeFullPropSelectUpdate::StoreChoice(QTreeWidgetItem* item) {
  const CUpdateInfo& info = *Context().info;
  const std::string title = item->text(0).toStdString();
  const bool checked = CCheckTreeCtrl::IsChecked(item);
  for (int i = 0; i < info.GetSectionCount(); ++i) {
    CUpdateSection* section = info.GetSection(i);
    // Every section whose title equals the row's text takes the row's check state, so all sections
    // of one title follow the single row.
    if (section->GetTitle() == title) section->SetSelected(checked);
  }
  // Recursion carries the choices of child rows down the tree.
  for (int c = 0; c < item->childCount(); ++c) StoreChoice(item->child(c));
}

void CModeFullPropSelectUpdate::OnWizardNext() {
  // Choices are written into the sections before the sheet is told of Next, so the sheet reads
  // them as the user left them.
  for (int i = 0; i < m_tree->topLevelItemCount(); ++i) StoreChoice(m_tree->topLevelItem(i));
  CModeFullPage::OnWizardNext();
}

// ---------------------------------------------------------------------------

CModeFullPropProgress::CModeFullPropProgress(CModeFullSheet& sheet, int explanation, int startLabel,
                                             int headerTitle, int headerSubtitle,
                                             bool subtitleHasName)
    : CModeFullPage(sheet, headerTitle, headerSubtitle, subtitleHasName),
      m_explanationText(explanation),
      m_startLabel(startLabel) {
  m_explanation = AddLabel(1001);
  AddProgressRow(1010, 1011, 1012, m_itemLabel, m_itemBar, m_itemPercent);
  AddProgressRow(1013, 1014, 1015, m_totalLabel, m_totalBar, m_totalPercent);
  static_cast<QVBoxLayout*>(layout())->addStretch();
}

void CModeFullPropProgress::OnSetActive() {
  // m_explanationText is a language string number; the application name fills its placeholder.
  m_explanation->setText(Q(FormatLanguageString(m_explanationText, {AppName().toStdString()})));
  m_itemLabel->setText(Text(m_startLabel));
  m_totalLabel->setText(Text(m_startLabel));
  ResetBar(m_itemBar, m_itemPercent);
  ResetBar(m_totalBar, m_totalPercent);
}

void CModeFullPropProgress::OnFileProgress(int percent, const QString& item) {
  m_itemBar->setValue(percent);
  m_itemPercent->setText(Q(FormatText("%d%%", {percent})));
  // The item's name fills string 10040, the label shown above the item's bar.
  const QString label = Q(FormatLanguageString(10040, {item.toStdString()}));
  // Rewritten only for a new item, so it does not flicker.
  if (m_itemLabel->text() != label) m_itemLabel->setText(label);
}

void CModeFullPropProgress::OnTotalProgress(int percent) {
  ShowTotal(percent, m_totalBar, m_totalPercent, m_totalLabel);
}

// Download page: explanation 10043, start label 10052, header 10035 with subtitle 10070, with no
// application name.
CModeFullPropDownload::CModeFullPropDownload(CModeFullSheet& sheet)
    : CModeFullPropProgress(sheet, 10043, 10052, 10035, 10070, false) {}

// The install page differs from the download page only in its strings, and its subtitle includes
// the application name.
CModeFullPropInstall::CModeFullPropInstall(CModeFullSheet& sheet)
    : CModeFullPropProgress(sheet, 10044, 10055, 10036, 10071, true) {}

// ---------------------------------------------------------------------------

CModeFullPropFinish::CModeFullPropFinish(CModeFullSheet& sheet) : CModeFullPage(sheet, 0, 0) {
  UseWatermark();
  m_explanation = AddLabel(1001);
  m_shortcuts = Named(new QCheckBox(this), 1060);
  layout()->addWidget(m_shortcuts);
  // This box stays hidden, but GetControl can still find it by 1061.
  auto* unused = Named(new QCheckBox(this), 1061);
  unused->hide();
  static_cast<QVBoxLayout*>(layout())->addStretch();
}

void CModeFullPropFinish::OnSetActive() {
  const std::string name = AppName().toStdString();
  const CUpdateInfo& info = *Context().info;
  m_explanation->setText(Q(FormatLanguageString(10042, {name, name})));
  m_shortcuts->setText(Q(FormatLanguageString(10135, {name})));
  // The box is shown only when the info asks the user and lists at least one shortcut.
  m_shortcuts->setVisible(info.GetShortcutsAskUser() && info.GetShortcutCount() > 0);
  m_shortcuts->setChecked(true);
}

void CModeFullPropFinish::StoreShortcutChoice() {
  // A hidden box stays checked: the shortcuts are then made without asking.
  Context().info->SetCreateShortcuts(m_shortcuts->isChecked());
}

void CModeFullPropFinish::OnWizardFinish() {
  // The choice is stored before the sheet's finish handling, which can then read it.
  StoreShortcutChoice();
  CModeFullPage::OnWizardFinish();
}

// ---------------------------------------------------------------------------

CModeFullPropRollback::CModeFullPropRollback(CModeFullSheet& sheet)
    : CModeFullPage(sheet, 10038, 10073, true) {
  m_explanation = AddLabel(1001);
  AddProgressRow(1013, 1014, 1015, m_totalLabel, m_totalBar, m_totalPercent);
  static_cast<QVBoxLayout*>(layout())->addStretch();
}

// Switches between a rollback with a bar and a "nothing changed" notice (strings 10218 and 10219
// instead of 10038 and 10073, with the bar row hidden). The explanation changes only at the next
// OnSetActive, so this must be called before the page is shown.
void CModeFullPropRollback::SetNothingChanged(bool nothingChanged) {
  m_nothingChanged = nothingChanged;
  const std::string name = AppName().toStdString();
  setTitle(Text(nothingChanged ? 10218 : 10038));
  setSubTitle(Q(FormatLanguageString(nothingChanged ? 10219 : 10073, {name})));
  for (QWidget* progress : {static_cast<QWidget*>(m_totalLabel), static_cast<QWidget*>(m_totalBar),
                            static_cast<QWidget*>(m_totalPercent)})
    progress->setVisible(!nothingChanged);
}

void CModeFullPropRollback::OnSetActive() {
  const std::string name = AppName().toStdString();
  // String 10220 takes the application name twice.
  m_explanation->setText(Q(m_nothingChanged ? FormatLanguageString(10220, {name, name})
                                            : FormatLanguageString(10046, {name})));
  m_totalLabel->setText(Text(10055));
  ResetBar(m_totalBar, m_totalPercent);
}

void CModeFullPropRollback::OnTotalProgress(int percent) {
  ShowTotal(percent, m_totalBar, m_totalPercent, m_totalLabel);
}
