#include "Print/ReportPrinter.h"

#include "Chart/ChartCtrl.h"
#include "Chart/PowerTorqueChart.h"

#include "Print/ReportMacros.h"
#include "Print/ReportSpecs.h"
#include "support/MessageCapture.h"
#include "support/ModalWindows.h"
#include "support/ReportFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The output of a command line made only of our own paths.
std::string CommandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// The fixture's report, generated and laid out (null when it cannot be).
std::unique_ptr<QTextDocument> GeneratedReport(ReportFixture& fixture) {
  CReportMacros macros(&fixture.Doc(), &fixture.Doc().m_reportSpecs);
  EXPECT_TRUE(macros.GenerateReport());
  return LoadReportDocument(fixture.Doc().m_reportSpecs.GetOutputFilePath());
}

TEST(ReportPrinter, PrintsTheReportToAPdf) {
  MessageCapture capture;
  ReportFixture fixture;
  // The chart picture the input view writes, drawn from the engine's curves.
  CTorvaneDoc& doc = fixture.Doc();
  ASSERT_TRUE(doc.RunSimulation(false, false));
  std::vector<PowerTorqueSample> samples;
  for (int i = 0; i < doc.m_results.m_nPointCount; ++i)
    samples.push_back({doc.GetRpmAt(i), doc.GetHorsepowerAt(i), doc.GetTorqueAt(i)});
  QWidget parent;
  CChartCtrl chart(&parent);
  chart.setGeometry(0, 0, 600, 300);
  ConfigurePowerTorqueChart(chart);
  UpdatePowerTorqueChart(chart, samples);
  const std::string picture = (fixture.Folder() / "chart.bmp").string();
  ASSERT_EQ(chart.SaveAsBitmap(QString::fromStdString(picture)), 0);
  std::ifstream bmp(picture, std::ios::binary);
  fixture.m_host.m_chartPicture.assign(std::istreambuf_iterator<char>(bmp), {});
  CReportMacros macros(&fixture.Doc(), &fixture.Doc().m_reportSpecs);
  ASSERT_TRUE(macros.GenerateReport());
  const std::string report = fixture.Doc().m_reportSpecs.GetOutputFilePath();

  const std::string pdf = (fixture.Folder() / "report.pdf").string();
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf));
  ASSERT_TRUE(RenderReport(report, printer));

  std::smatch pages;
  const std::string info = CommandOutput("pdfinfo '" + pdf + "'");
  ASSERT_TRUE(std::regex_search(info, pages, std::regex("Pages:\\s+(\\d+)"))) << info;
  // Title block, tables and the five-page glossary.
  EXPECT_GE(std::stoi(pages[1]), 8);
  EXPECT_LE(std::stoi(pages[1]), 30);
  const std::string text = CommandOutput("pdftotext -layout '" + pdf + "' -");
  EXPECT_NE(text.find("Fixture 350"), std::string::npos);
  EXPECT_NE(text.find("12-345-6 [3]"), std::string::npos);
  EXPECT_NE(text.find(fixture.Doc().m_maxHorsepower.GetValueString() + " hp at"),
            std::string::npos);
  EXPECT_NE(text.find("User <b>bold</b> _RPM1"), std::string::npos);
  // The logo and the chart picture are drawn, not Qt's broken-picture icon.
  const std::string images = CommandOutput("pdfimages -list '" + pdf + "'");
  EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2 + 2) << images;
  EXPECT_NE(images.find(" 320   160 "), std::string::npos) << images;  // the logo
  EXPECT_NE(images.find(" 600   300 "), std::string::npos) << images;  // the chart
  EXPECT_TRUE(capture.m_boxes.empty());
}

// Every line of the laid-out report, its table cells and headings too, breaks
// between words: at the width of an A4 page, and at one so narrow (a few
// times the longest heading word, in the document's own font) that its wide
// tables cannot give every word its room. Printed on A4 or Letter, where it
// fits, the report is printed as it is: no word of it opened.
TEST(ReportPrinter, LinesBreakOnlyBetweenWords) {
  MessageCapture capture;
  ReportFixture fixture;
  const auto document = GeneratedReport(fixture);
  ASSERT_NE(document, nullptr);
  ASSERT_TRUE(document->toPlainText().contains(QStringLiteral("Recommended flow (cfm)")));
  for (QPageSize::PageSizeId size : {QPageSize::A4, QPageSize::Letter}) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(size));
    EXPECT_EQ(FitReportToPage(*document, printer)->toPlainText(), document->toPlainText());
  }
  const QFontMetricsF metrics(document->defaultFont());
  const qreal kA4TextWidth = (210.0 - 2 * 20.0) / 25.4 * 96.0;  // less 2 cm margins, at 96 dpi
  for (qreal width : {kA4TextWidth, 4 * metrics.horizontalAdvance(QStringLiteral("Recommended"))}) {
    SCOPED_TRACE(width);
    document->setTextWidth(width);
    (void)document->documentLayout()->documentSize();
    int nBreaks = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
      const QTextLayout* pLayout = block.layout();
      const QString text = block.text();
      QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
      for (int i = 0; pLayout && i + 1 < pLayout->lineCount(); ++i) {
        const QTextLine line = pLayout->lineAt(i);
        const int nAt = line.textStart() + line.textLength();
        finder.setPosition(nAt);
        // After white space or a line separator (<br>), or where the text
        // may break (after a hyphen ...), but never between two letters of
        // a word.
        const bool bBetween =
            nAt > 0 && (text.at(nAt - 1).isSpace() || text.at(nAt - 1) == QChar::LineSeparator);
        EXPECT_TRUE(bBetween || finder.isAtBoundary())
            << "\"" << text.left(nAt).toStdString() << " / " << text.mid(nAt).toStdString() << "\"";
        ++nBreaks;
      }
    }
    EXPECT_GT(nBreaks, 0);  // the text was laid out in lines
  }
}

// The words of a PDF page as pdftotext places them, in points.
struct PdfWord {
  std::string m_text;
  double m_fLeft, m_fTop, m_fRight, m_fBottom;
};
struct PdfPage {
  double m_fWidth, m_fHeight;
  std::vector<PdfWord> m_words;
};

std::vector<PdfPage> PdfPages(const std::string& pdf) {
  const std::string text = CommandOutput("pdftotext -bbox '" + pdf + "' -");
  std::vector<PdfPage> pages;
  const std::regex page("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">"), word(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)"
      "</word>");
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, page)) {
      pages.push_back({std::stod(m[1]), std::stod(m[2]), {}});
    } else if (std::regex_search(line, m, word) && !pages.empty()) {
      pages.back().m_words.push_back(
          {m[5], std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
    }
  }
  return pages;
}

size_t CountNameLetters(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(),
                                           [](char c) { return c == 'Q' || c == 'Z'; }));
}

// A document title and an airflow file name of 300 characters without a
// space: printed to PDF on the papers users print on, and through the
// preview, no text lies outside the page box, the heading keeps its
// "Printed" and "Program" lines, and every letter of both names is printed.
// Only the two names break inside themselves; every other word stays whole.
TEST(ReportPrinter, LongNamesBreakWhereTheyMustAndEveryLineStaysOnThePage) {
  MessageCapture capture;
  ReportFixture fixture;
  std::string name;
  while (name.size() < 300) name += "QZ";
  fixture.Doc().m_reportSpecs.m_strTitle = name;
  const std::string airflow = "/" + name.substr(0, 295) + ".pfw";
  ASSERT_TRUE(fixture.Doc().m_airflowFile.SetFromString(airflow.c_str(), false));
  const auto document = GeneratedReport(fixture);
  ASSERT_NE(document, nullptr);
  const std::string report = fixture.Doc().m_reportSpecs.GetOutputFilePath();
  const std::string plain = document->toPlainText().toStdString();
  ASSERT_EQ(CountNameLetters(plain), 300u + 295u);

  const struct {
    const char* pszName;
    QPageSize::PageSizeId size;
    QPageLayout::Orientation orientation;
    bool bPreview;
  } papers[] = {{"A4", QPageSize::A4, QPageLayout::Portrait, false},
                {"Letter", QPageSize::Letter, QPageLayout::Portrait, false},
                {"A4 landscape", QPageSize::A4, QPageLayout::Landscape, false},
                {"preview", QPageSize::A4, QPageLayout::Portrait, true}};
  for (const auto& paper : papers) {
    SCOPED_TRACE(paper.pszName);
    const std::string pdf = (fixture.Folder() / "long.pdf").string();
    std::filesystem::remove(pdf);
    auto setUp = [&](QPrinter& printer) {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(QString::fromStdString(pdf));
      printer.setPageSize(QPageSize(paper.size));
      printer.setPageOrientation(paper.orientation);
    };
    if (paper.bPreview) {
      // The preview's own printer, printed from the preview.
      bool bPrinted = false;
      WhenModal([&](QWidget* pWindow) {
        auto* pDialog = qobject_cast<QPrintPreviewDialog*>(pWindow);
        auto* pPreview = pWindow->findChild<QPrintPreviewWidget*>();
        if (pDialog && pPreview) {
          setUp(*pDialog->printer());
          pPreview->updatePreview();
          bPrinted = pPreview->pageCount() > 1;
          pPreview->print();
        }
        pWindow->close();
      });
      QWidget parent;
      ASSERT_TRUE(PreviewReport(report, &parent));
      EXPECT_TRUE(bPrinted);
    } else {
      QPrinter printer(QPrinter::HighResolution);
      setUp(printer);
      // The copy printing lays out: only the names may break inside.
      const auto fitted = FitReportToPage(*document, printer);
      QString text = fitted->toPlainText();
      for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QChar(0x200B)) continue;
        // The word around the break, less its breaks, is one of the names.
        qsizetype nFrom = i, nTo = i;
        while (nFrom > 0 && !text.at(nFrom - 1).isSpace()) --nFrom;
        while (nTo < text.size() && !text.at(nTo).isSpace()) ++nTo;
        const QString word = text.mid(nFrom, nTo - nFrom).remove(QChar(0x200B));
        EXPECT_TRUE(word == QString::fromStdString(name) ||
                    word == QString::fromStdString(airflow))
            << word.toStdString();
        i = nTo;
      }
      EXPECT_EQ(text.remove(QChar(0x200B)).toStdString(), plain);
      ASSERT_TRUE(RenderReport(report, printer));
    }

    const std::vector<PdfPage> pages = PdfPages(pdf);
    ASSERT_GE(pages.size(), 8u);
    std::string all;
    bool bPrintedLine = false, bProgramLine = false;
    for (size_t p = 0; p < pages.size(); ++p) {
      const PdfPage& page = pages[p];
      for (const PdfWord& word : page.m_words) {
        all += word.m_text;
        EXPECT_TRUE(word.m_fLeft >= 0 && word.m_fTop >= 0 && word.m_fRight <= page.m_fWidth &&
                    word.m_fBottom <= page.m_fHeight)
            << "page " << p + 1 << ": " << word.m_text << " at " << word.m_fLeft << "-"
            << word.m_fRight << " of " << page.m_fWidth;
        if (p == 0) bPrintedLine = bPrintedLine || word.m_text == "Printed:";
        if (p == 0) bProgramLine = bProgramLine || word.m_text == "Program:";
      }
    }
    EXPECT_TRUE(bPrintedLine);
    EXPECT_TRUE(bProgramLine);
    EXPECT_EQ(CountNameLetters(all), 300u + 295u);
  }
  EXPECT_TRUE(capture.m_boxes.empty());
}

TEST(ReportPrinter, AReportThatCannotBeReadIsNotPrinted) {
  TempFolder folder;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(folder / "out.pdf"));
  EXPECT_EQ(LoadReportDocument(folder / "missing.html"), nullptr);
  EXPECT_FALSE(RenderReport(folder / "missing.html", printer));
  EXPECT_FALSE(RenderReport(folder.Path().string(), printer));
  EXPECT_FALSE(std::filesystem::exists(folder / "out.pdf"));
}

TEST(ReportPrinter, PicturesAreFoundBesideTheReport) {
  TempFolder folder;
  const std::string report = folder.Write("r.html", "<p>\xC3\xA9<img src=\"pic.bmp\"></p>");
  const auto document = LoadReportDocument(report);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->toPlainText().left(1), QString::fromUtf8("\xC3\xA9"));
  EXPECT_EQ(document->baseUrl().toLocalFile().toStdString(), folder.Path().string() + "/");
}

}  // namespace
