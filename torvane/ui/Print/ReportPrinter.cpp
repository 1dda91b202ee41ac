#include "Print/ReportPrinter.h"

#include <QFile>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>
#include <QTextOption>
#include <QUrl>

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

bool RenderReport(const std::string& path, QPrinter& printer) {
  const std::unique_ptr<QTextDocument> document = LoadReportDocument(path);
  if (!document || !printer.isValid()) return false;
  document->print(&printer);
  return printer.printerState() != QPrinter::Error;
}

bool PrintReportWithDialog(const std::string& path, QWidget* pParent) {
  const std::unique_ptr<QTextDocument> document = LoadReportDocument(path);
  if (!document) return false;
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, pParent);
  dialog.setWindowTitle(QObject::tr("Print Report"));
  if (dialog.exec() != QDialog::Accepted) return true;
  document->print(&printer);
  return printer.printerState() != QPrinter::Error;
}

bool PreviewReport(const std::string& path, QWidget* pParent) {
  const std::unique_ptr<QTextDocument> document = LoadReportDocument(path);
  if (!document) return false;
  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog dialog(&printer, pParent);
  dialog.setWindowTitle(QObject::tr("Report Preview"));
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested,
                   [&](QPrinter* pPrinter) { document->print(pPrinter); });
  dialog.exec();
  return true;
}
