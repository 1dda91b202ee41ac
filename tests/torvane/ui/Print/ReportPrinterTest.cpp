#include "Print/ReportPrinter.h"

#include "Chart/ChartCtrl.h"
#include "Chart/PowerTorqueChart.h"

#include "Print/ReportMacros.h"
#include "Print/ReportSpecs.h"
#include "support/MessageCapture.h"
#include "support/ReportFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPrinter>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>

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
// tables cannot give every word its room.
TEST(ReportPrinter, LinesBreakOnlyBetweenWords) {
  MessageCapture capture;
  ReportFixture fixture;
  CReportMacros macros(&fixture.Doc(), &fixture.Doc().m_reportSpecs);
  ASSERT_TRUE(macros.GenerateReport());
  const auto document = LoadReportDocument(fixture.Doc().m_reportSpecs.GetOutputFilePath());
  ASSERT_NE(document, nullptr);
  ASSERT_TRUE(document->toPlainText().contains(QStringLiteral("Recommended flow (cfm)")));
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
