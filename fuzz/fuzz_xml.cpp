// CXmlDocument: a parse, a walk over every element (texts and attributes),
// then an edit of the first element and a fresh parse of the edited text,
// which must find the added element and attribute where the edit put them.
#include "FuzzSupport.h"
#include "foundation/XmlDocument.h"

namespace {

void Walk(CXmlDocument& doc, int depth) {
  if (depth > 64) return;
  while (doc.FindNextElement()) {
    (void)doc.GetElementText();
    (void)doc.GetNodeText();
    (void)doc.GetAttribute("NAME");
    (void)doc.GetAttribute("");
    if (doc.EnterElement()) {
      Walk(doc, depth + 1);
      doc.LeaveElement();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::AsText(data, size);
  CXmlDocument doc;
  const bool wellFormed = doc.ParseText(text);
  Walk(doc, 0);
  doc.ResetSearch();
  if (!wellFormed || !doc.FindNextElement() || !doc.EnterElement()) return 0;
  if (!doc.AppendElement("FUZZADDED", "v<&>") || !doc.SetAttribute("K", "a\"b'<&>")) return 0;

  CXmlDocument fresh;
  if (!fresh.ParseText(doc.GetText())) {
    std::fprintf(stderr, "the edited text no longer parses: %s\n", fresh.GetResultText().c_str());
    std::abort();
  }
  fresh.FindNextElement();
  fresh.EnterElement();
  // The added element is the last of its name under the top element.
  bool found = false;
  std::string value;
  while (fresh.FindNextElement("FUZZADDED")) {
    found = true;
    value = fresh.GetAttribute("K");
  }
  if (!found || value != "a\"b'<&>") {
    std::fprintf(stderr, "the edit is not what a fresh parse of its text finds\n");
    std::abort();
  }
  return 0;
}
