// links: updater_foundation
//
// Parsing a full-size update description: 1024 records of every kind that
// has that capacity (constants, sections, FILE records, INI, registry and
// shortcut items), about 3 MB. The reference scans the same text once for
// "<" with memchr, the floor of any one-pass reader.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "foundation/XmlDocument.h"

namespace {

// The text uses CRLF line ends. Each repeated block has kRecords entries numbered by n, so names
// differ, e.g. i=7 gives "%server7%" and "section7".
std::string MakeUpdateDescription() {
  const int kRecords = 1024;
  std::string x;
  // Reserving about 3.2 MB up front keeps the roughly 3 MB of appends from reallocating the
  // string.
  x.reserve(3200000);
  x += "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<UPDATEINFO>\r\n";
  x += "  <GENERAL>\r\n    <VERSION>6.2.0.14</VERSION>\r\n    "
       "<LICENSE>%app%license.txt</LICENSE>\r\n    <CLOSEAPPLICATION>restart</CLOSEAPPLICATION>\r\n"
       "    <ENABLEROLLBACK>true</ENABLEROLLBACK>\r\n    <SELFUPDATE>false</SELFUPDATE>\r\n"
       "  </GENERAL>\r\n";
  x += "  <CONSTANTS>\r\n";
  for (int i = 0; i < kRecords; ++i) {
    const std::string n = std::to_string(i);
    x += "    <CONSTANT name=\"%server" + n + "%\" value=\"https://updates.example.com/torvane/" +
         "releases/6.2/part" + n + "/\"/>\r\n";
  }
  x += "  </CONSTANTS>\r\n  <SECTIONS>\r\n";
  for (int i = 0; i < kRecords; ++i) {
    const std::string n = std::to_string(i);
    // The description contains the entities &amp; and &quot;, so attribute values that need
    // unescaping get parsed.
    x += "    <SECTION name=\"section" + n + "\" title=\"Camshaft catalogue part " + n +
         "\" version=\"6.2.0." + n +
         "\" description=\"Updated cam grinds &amp; lifter data for the catalogue, "
         "with corrected lobe centres and valve events &quot;as ground&quot;, new "
         "torque-converter stall ranges and revised valve-spring recommendations.\" "
         "url=\"https://www.example.com/notes/" +
         n + ".html\" check=\"true\" enabled=\"true\"/>\r\n";
  }
  x += "  </SECTIONS>\r\n  <FILES>\r\n";
  for (int i = 0; i < kRecords; ++i) {
    const std::string n = std::to_string(i);
    // Each FILE element has seven ACTION children: download, unzip, copy, run, delete, setfileattr
    // and register. Its location attribute holds an &amp; entity as well.
    x += "    <FILE name=\"Menus/Parts/Menu" + n + ".txt\" location=\"%app%Manuals &amp; " +
         "Videos/Menus/Parts/Menu" + n +
         ".txt\" version=\"6.2.0.14\" date=\"2026-11-30/12:00:00\" "
         "hash=\"0123456789abcdef0123456789abcdef\" check=\"hash\" section=\"section" +
         n + "\">\r\n";
    // This is the only action with two LOCATION children. The first one uses the %serverN%
    // constant that the CONSTANTS block defines.
    x += "      <ACTION type=\"download\">\r\n        <LOCATION>%server" + n + "%Menu" + n +
         ".zip</LOCATION>\r\n        <LOCATION>ftp://mirror.example.com/torvane/Menu" + n +
         ".zip</LOCATION>\r\n        <DESTINATION>%updatertemp%Menu" + n +
         ".zip</DESTINATION>\r\n      </ACTION>\r\n";
    x += "      <ACTION type=\"unzip\">\r\n        <LOCATION>%updatertemp%Menu" + n +
         ".zip</LOCATION>\r\n        <DESTINATION>%updatertemp%unpacked/</DESTINATION>\r\n"
         "      </ACTION>\r\n";
    x += "      <ACTION type=\"copy\">\r\n        <OLDLOCATION>%updatertemp%unpacked/Menu" + n +
         ".txt</OLDLOCATION>\r\n        <NEWLOCATION>%app%Manuals &amp; Videos/Menus/Parts/"
         "Menu" +
         n + ".txt</NEWLOCATION>\r\n        <OVERWRITE>true</OVERWRITE>\r\n      </ACTION>\r\n";
    x += "      <ACTION type=\"run\">\r\n        <LOCATION>%app%tools/reindex-catalogue</LOCATION>"
         "\r\n        <PARAMETERS>--menu \"%app%Manuals &amp; Videos/Menus/Parts/Menu" +
         n + ".txt\" --quiet</PARAMETERS>\r\n        <WAIT>true</WAIT>\r\n      </ACTION>\r\n";
    x += "      <ACTION type=\"delete\">\r\n        <LOCATION>%app%Manuals &amp; Videos/Menus/"
         "Parts/Menu" +
         n + ".bak</LOCATION>\r\n        <ASKUSER>false</ASKUSER>\r\n      </ACTION>\r\n";
    x += "      <ACTION type=\"setfileattr\">\r\n        <LOCATION>%app%Manuals &amp; "
         "Videos/Menus/Parts/Menu" +
         n + ".txt</LOCATION>\r\n        <ATTRIBUTES>readonly</ATTRIBUTES>\r\n      </ACTION>\r\n";
    x += "      <ACTION type=\"register\">\r\n        <LOCATION>%app%plugins/libcatalogue" + n +
         ".so</LOCATION>\r\n        <ASKUSER>false</ASKUSER>\r\n      </ACTION>\r\n";
    x += "    </FILE>\r\n";
  }
  x += "  </FILES>\r\n  <INI>\r\n";
  for (int i = 0; i < kRecords; ++i) {
    const std::string n = std::to_string(i);
    x += "    <ITEM>\r\n      <LOCATION>%app%Manuals &amp; Videos/Folioset/Folioset" + n +
         ".INI</LOCATION>\r\n      <GROUP>Report" + n +
         "</GROUP>\r\n      <KEY>TemplateFile</KEY>\r\n"
         "      <VALUE>DefaultFileInput.html</VALUE>\r\n    </ITEM>\r\n";
  }
  x += "  </INI>\r\n  <REGISTRY>\r\n";
  for (int i = 0; i < kRecords; ++i) {
    const std::string n = std::to_string(i);
    // The doubled backslashes are C++ escapes, so the text itself holds single backslashes in the
    // key path.
    x += "    <ITEM type=\"dword\">\r\n      <KEY>HKEY_CURRENT_USER\\Software\\Brackwell\\"
         "Torvane\\Settings" +
         n + "\\RecentFileCount</KEY>\r\n      <VALUE>" + n + "</VALUE>\r\n    </ITEM>\r\n";
  }
  x += "  </REGISTRY>\r\n  <SHORTCUTS askuser=\"true\">\r\n";
  for (int i = 0; i < kRecords; ++i) {
    const std::string n = std::to_string(i);
    x += "    <SHORTCUT>\r\n      <TARGETFILE>%app%torvane</TARGETFILE>\r\n"
         "      <WORKINGDIRECTORY>%app%</WORKINGDIRECTORY>\r\n      <PARAMETERS>--open "
         "\"%userprofile%Engines/engine" +
         n + ".tvn\"</PARAMETERS>\r\n      <DESCRIPTION>Torvane engine " + n +
         " (camshaft selection)</DESCRIPTION>\r\n      <LINKFILE>%desktopcurrentuser%Engine " + n +
         ".desktop</LINKFILE>\r\n      <ICONINDEX>0</ICONINDEX>\r\n"
         "      <SHOWMODE>SW_SHOWNORMAL</SHOWMODE>\r\n    </SHORTCUT>\r\n";
  }
  x += "  </SHORTCUTS>\r\n</UPDATEINFO>\r\n";
  return x;
}

const std::string& Description() {
  // The text is built once, on the first benchmark's first call, before its timed loop begins.
  static const std::string text = MakeUpdateDescription();
  return text;
}

void BM_ParseUpdateDescription(benchmark::State& state) {
  const std::string& text = Description();
  // One document is reused, and ParseText runs on it again in every iteration.
  CXmlDocument doc;
  for (auto _ : state) {
    benchmark::DoNotOptimize(doc.ParseText(text));
  }
  // Bytes processed are the whole text per iteration. This makes the throughput directly
  // comparable with BM_ReferenceScan.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  // The size is reported in millions of bytes, about 3 for this text.
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ParseUpdateDescription)->Unit(benchmark::kMillisecond);

// Parse and read every FILE record the way the description reader does.
void BM_ParseAndReadFiles(benchmark::State& state) {
  const std::string& text = Description();
  CXmlDocument doc;
  size_t chars = 0;
  for (auto _ : state) {
    doc.ParseText(text);
    // The reader descends by finding an element and then entering it. The results of these four
    // steps are not checked.
    doc.FindNextElement("UPDATEINFO");
    doc.EnterElement();
    doc.FindNextElement("FILES");
    doc.EnterElement();
    while (doc.FindNextElement("FILE")) {
      // Attribute and text lengths are summed only so that the reads have a visible use.
      chars += doc.GetAttribute("name").size() + doc.GetAttribute("location").size();
      // Every EnterElement here is paired with a LeaveElement, so the next FindNextElement("FILE")
      // searches among the siblings again.
      doc.EnterElement();
      while (doc.FindNextElement("ACTION")) {
        chars += doc.GetAttribute("type").size();
        doc.EnterElement();
        while (doc.FindNextElement()) chars += doc.GetElementText().size();
        doc.LeaveElement();
      }
      doc.LeaveElement();
    }
  }
  // The total grows across all iterations and is handed to DoNotOptimize once, after the loop.
  benchmark::DoNotOptimize(chars);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseAndReadFiles)->Unit(benchmark::kMillisecond);

void BM_ReferenceScan(benchmark::State& state) {
  const std::string& text = Description();
  for (auto _ : state) {
    size_t count = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    // memchr searches only from p to the end. Each hit moves p one byte past the '<', and the loop
    // stops when memchr returns null.
    while ((p = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p))))) {
      // Each '<' opens a tag, a closing tag or the declaration, so count is the number of markup
      // starts.
      ++count;
      ++p;
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
// All three benchmarks use the library's default run length, in milliseconds.
BENCHMARK(BM_ReferenceScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
