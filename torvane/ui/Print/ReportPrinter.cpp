#include "Print/ReportPrinter.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextOption>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Printing lays out a copy of the document, which asks its original for the
// pictures by their names as the report writes them: resolve those against
// the report's folder here, where the base URL is known.
class CReportDocument final : public QTextDocument {
 protected:
  QVariant loadResource(int type, const QUrl& name) override {
    return QTextDocument::loadResource(type, name.isRelative() ? baseUrl().resolved(name) : name);
  }
};

// A break that takes no room and shows nothing, also in the PDF's text.
constexpr char16_t kBreakOpportunity = 0x200B;

// The resolution of the screen units a document is laid out in when it has
// no device of its own, as the text printing of Qt takes it.
qreal ScreenDpi() {
  if (QCoreApplication::testAttribute(Qt::AA_Use96Dpi)) return 96.0;
  if (const QScreen* pScreen = QGuiApplication::primaryScreen())
    return qRound(pScreen->logicalDotsPerInchX());
  return 100.0;
}

// One run of a block's text that the lines may not break, its place in the
// document and its width.
struct Word {
  int m_nStart = 0;   // document position
  QString m_text;     // white space after it left out
  qreal m_fWidth = 0.0;
};

// The words of the block, with their widths as laid out.
std::vector<Word> WordsOf(const QTextBlock& block) {
  std::vector<Word> words;
  const QTextLayout* pLayout = block.layout();
  const QString text = block.text();
  if (!pLayout || text.isEmpty()) return words;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
  int nStart = 0;
  for (int nEnd = finder.toNextBoundary(); nEnd > 0; nEnd = finder.toNextBoundary()) {
    int nLast = nEnd;
    while (nLast > nStart && (text.at(nLast - 1).isSpace() || text.at(nLast - 1) == kBreakOpportunity))
      --nLast;
    const QTextLine line = pLayout->lineForTextPosition(nStart);
    if (nLast - nStart > 1 && line.isValid()) {
      const qreal fWidth = std::abs(line.cursorToX(nLast) - line.cursorToX(nStart));
      words.push_back({block.position() + nStart, text.mid(nStart, nLast - nStart), fWidth});
    }
    nStart = nEnd;
  }
  return words;
}

// How far right the block's text reaches, in document coordinates.
qreal RightEdgeOf(const QTextDocument& doc, const QTextBlock& block) {
  const QTextLayout* pLayout = block.layout();
  if (!pLayout) return 0.0;
  const qreal fLeft = doc.documentLayout()->blockBoundingRect(block).left();
  qreal fRight = 0.0;
  for (int i = 0; i < pLayout->lineCount(); ++i) {
    const QTextLine line = pLayout->lineAt(i);
    fRight = std::max(fRight, fLeft + line.x() + line.naturalTextWidth());
  }
  return fRight;
}

// The page's text area, left and right: where the blocks of the document
// itself (not of its tables) lie.
std::pair<qreal, qreal> TextArea(const QTextDocument& doc) {
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    if (QTextCursor(block).currentFrame() == doc.rootFrame()) {
      const QRectF rect = doc.documentLayout()->blockBoundingRect(block);
      return {rect.left(), rect.right()};
    }
  }
  return {0.0, doc.pageSize().width()};
}

// Lets the lines break each word between any two of its characters, as one
// step of the document's undo.
void OpenWords(QTextDocument& doc, std::vector<Word> words) {
  // From the end, so the places of the words before stay.
  std::sort(words.begin(), words.end(),
            [](const Word& a, const Word& b) { return a.m_nStart > b.m_nStart; });
  words.erase(std::unique(words.begin(), words.end(),
                          [](const Word& a, const Word& b) { return a.m_nStart == b.m_nStart; }),
              words.end());
  QTextCursor cursor(&doc);
  cursor.beginEditBlock();
  for (const Word& word : words) {
    const QString& text = word.m_text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    std::vector<int> breaks;
    for (int n = finder.toNextBoundary(); n > 0 && n < text.size(); n = finder.toNextBoundary())
      breaks.push_back(n);
    for (auto it = breaks.rbegin(); it != breaks.rend(); ++it) {
      cursor.setPosition(word.m_nStart + *it);
      cursor.insertText(QString(QChar(kBreakOpportunity)));
    }
  }
  cursor.endEditBlock();
}

}  // namespace

std::unique_ptr<QTextDocument> LoadReportDocument(const std::string& path) {
  const QString file = QString::fromStdString(path);
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) return nullptr;
  const QByteArray bytes = in.readAll();
  if (in.error() != QFileDevice::NoError) return nullptr;
  std::unique_ptr<QTextDocument> document = std::make_unique<CReportDocument>();
  // Lines break between words, as a browser breaks them: a narrow column
  // widens to its longest word instead of cutting it.
  QTextOption option = document->defaultTextOption();
  option.setWrapMode(QTextOption::WordWrap);
  document->setDefaultTextOption(option);
  document->setBaseUrl(QUrl::fromLocalFile(QFileInfo(file).absolutePath() + "/"));
  document->setHtml(QString::fromUtf8(bytes));
  return document;
}

std::unique_ptr<QTextDocument> FitReportToPage(const QTextDocument& report,
                                               QPagedPaintDevice& printer) {
  // A copy that asks the report for its pictures.
  std::unique_ptr<QTextDocument> fitted(report.clone(const_cast<QTextDocument*>(&report)));
  const QSizeF pageSize = fitted->pageSize();
  const QTextFrameFormat rootFormat = fitted->rootFrame()->frameFormat();
  // Laid out as printing lays it out: on the printer, on its page less 2 cm
  // on every side, given in screen units and scaled to the printer.
  fitted->documentLayout()->setPaintDevice(&printer);
  QTextFrameFormat format = rootFormat;
  const qreal fMargin = int(2.0 / 2.54 * ScreenDpi());
  format.setLeftMargin(fMargin);
  format.setRightMargin(fMargin);
  format.setTopMargin(fMargin);
  format.setBottomMargin(fMargin);
  fitted->rootFrame()->setFrameFormat(format);
  // A hair narrower than the page, so the printer's own layout, whose
  // numbers may round otherwise, has room to spare.
  fitted->setPageSize(QSizeF(printer.width() * 0.99, printer.height()));

  // A word breaks only where the page cannot hold it: while any text runs
  // past the page's text area, the widest word of the lines that do is
  // opened (every word at once that is wider than the whole text area). An
  // opening that does not shorten what runs past (a word in a column of fixed
  // width, beside a picture wider than the page) is taken back and that word
  // left whole; after a few such tries the rest is left as it is.
  fitted->setUndoRedoEnabled(true);
  fitted->clearUndoRedoStacks();
  std::vector<QTextCursor> keptWhole;  // their places follow the openings
  auto isKeptWhole = [&](const Word& word) {
    return std::any_of(keptWhole.begin(), keptWhole.end(),
                       [&](const QTextCursor& at) { return at.position() == word.m_nStart; });
  };
  constexpr int kMaxVainTries = 16;
  std::vector<Word> tried;  // the last opening, while its effect is not known
  qreal fOverflowBefore = std::numeric_limits<qreal>::infinity();
  for (int nPass = 0; nPass < 1000; ++nPass) {
    (void)fitted->documentLayout()->documentSize();
    const auto [fLeft, fAreaRight] = TextArea(*fitted);
    const qreal fRight = fAreaRight + 0.5;
    qreal fOverflow = 0.0;
    std::vector<Word> words;
    for (QTextBlock block = fitted->begin(); block.isValid(); block = block.next()) {
      const qreal fPast = RightEdgeOf(*fitted, block) - fRight;
      if (fPast <= 0.0) continue;
      fOverflow += fPast;
      for (Word& word : WordsOf(block))
        if (!isKeptWhole(word)) words.push_back(std::move(word));
    }
    if (fOverflow == 0.0) break;
    if (!tried.empty() && fOverflow >= fOverflowBefore) {
      fitted->undo();
      for (const Word& word : tried) {
        keptWhole.emplace_back(fitted.get());
        keptWhole.back().setPosition(word.m_nStart);
      }
      tried.clear();
      if (static_cast<int>(keptWhole.size()) >= kMaxVainTries) break;
      continue;  // laid out again as before the opening
    }
    fOverflowBefore = fOverflow;
    tried.clear();
    if (words.empty()) break;
    for (const Word& word : words)
      if (word.m_fWidth > fRight - fLeft) tried.push_back(word);
    if (tried.empty())
      tried.push_back(*std::max_element(words.begin(), words.end(), [](const Word& a, const Word& b) {
        return a.m_fWidth < b.m_fWidth;
      }));
    OpenWords(*fitted, tried);
  }
  keptWhole.clear();
  fitted->clearUndoRedoStacks();

  // Printing lays the copy out again for itself.
  fitted->documentLayout()->setPaintDevice(nullptr);
  fitted->rootFrame()->setFrameFormat(rootFormat);
  fitted->setPageSize(pageSize);
  return fitted;
}

namespace {

bool PrintFitted(const QTextDocument& report, QPrinter& printer) {
  FitReportToPage(report, printer)->print(&printer);
  return printer.printerState() != QPrinter::Error;
}

}  // namespace

bool RenderReport(const std::string& path, QPrinter& printer) {
  const std::unique_ptr<QTextDocument> document = LoadReportDocument(path);
  if (!document || !printer.isValid()) return false;
  return PrintFitted(*document, printer);
}

bool PrintReportWithDialog(const std::string& path, QWidget* pParent) {
  const std::unique_ptr<QTextDocument> document = LoadReportDocument(path);
  if (!document) return false;
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, pParent);
  dialog.setWindowTitle(QObject::tr("Print Report"));
  if (dialog.exec() != QDialog::Accepted) return true;
  return PrintFitted(*document, printer);
}

bool PreviewReport(const std::string& path, QWidget* pParent) {
  const std::unique_ptr<QTextDocument> document = LoadReportDocument(path);
  if (!document) return false;
  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog dialog(&printer, pParent);
  dialog.setWindowTitle(QObject::tr("Report Preview"));
  // Each page set-up of the preview lays the report out anew.
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested,
                   [&](QPrinter* pPrinter) { PrintFitted(*document, *pPrinter); });
  dialog.exec();
  return true;
}
