// CXmlDocument: a parse, a walk over every element (names, texts and
// attributes), then one edit of a well-formed document chosen by the input
// (an element added after an element or inside it, or an attribute set) and
// a fresh parse of the edited text. The element table the edited document
// keeps must be the one the fresh parse finds, and both must be the table of
// the document before the edit with only that edit made: an edit that
// damages any other element is a finding.
//
// Names and attributes are read the way callers read them, by searching for
// them: the candidates are the element and attribute names written in the
// input. Only documents whose attribute values are all quoted are edited.
#include "FuzzSupport.h"
#include "foundation/XmlDocument.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kMaxDepth = 64;
constexpr size_t kMaxCandidates = 32;
constexpr std::string_view kAddedName = "FUZZADDED";
constexpr std::string_view kAddedText = "v<&>";
constexpr std::string_view kAddedAttribute = "K";
constexpr std::string_view kValue = "a\"b'<&>";

[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

struct Element {
  int depth = 0;
  std::string name;  // "?" when no candidate finds it
  std::string text;
  std::string nodeText;
  std::vector<std::string> attributes;  // one per candidate attribute name
};

struct Candidates {
  std::vector<std::string> elements;
  std::vector<std::string> attributes;
};

void AddCandidate(std::vector<std::string>& list, std::string_view name) {
  if (name.empty() || name.size() > 64 || list.size() >= kMaxCandidates) return;
  if (std::find(list.begin(), list.end(), name) == list.end()) list.emplace_back(name);
}

// Element names: what follows a "<" up to where a searched name ends (names
// holding "[" or "]" cannot be searched for). Attribute names: every run of
// characters that may stand in one.
Candidates CandidatesOf(std::string_view text) {
  Candidates c;
  c.elements.emplace_back(kAddedName);
  c.attributes.emplace_back(kAddedAttribute);
  constexpr std::string_view kNameEnds = " \t\n\r<>=\\/?!";
  for (size_t lt = text.find('<'); lt != std::string_view::npos; lt = text.find('<', lt + 1)) {
    const size_t end = std::min(text.find_first_of(kNameEnds, lt + 1), text.size());
    const std::string_view name = text.substr(lt + 1, end - lt - 1);
    if (name.find_first_of("[]") == std::string_view::npos) AddCandidate(c.elements, name);
  }
  constexpr std::string_view kAttributeEnds = " \t\n\r=>/?<\"'";
  for (size_t p = 0; p < text.size();) {
    const size_t start = text.find_first_not_of(kAttributeEnds, p);
    if (start == std::string_view::npos) break;
    const size_t end = std::min(text.find_first_of(kAttributeEnds, start), text.size());
    AddCandidate(c.attributes, text.substr(start, end - start));
    p = end;
  }
  return c;
}

// The names of the children of the cursor's parent, in order: the place of
// each element a candidate name finds is counted from the end.
std::vector<std::string> ChildNames(CXmlDocument& doc, const Candidates& c) {
  doc.ResetSearch();
  size_t count = 0;
  while (doc.FindNextElement()) ++count;
  std::vector<std::string> names(count, "?");
  for (const std::string& name : c.elements) {
    for (size_t hit = 0;; ++hit) {
      doc.ResetSearch();
      bool found = true;
      for (size_t k = 0; k <= hit && found; ++k) found = doc.FindNextElement(name);
      if (!found) break;
      size_t after = 0;
      while (doc.FindNextElement()) ++after;
      std::string& slot = names[count - 1 - after];
      if (slot != "?") Finding("one element found by two names: " + slot + " and " + name);
      slot = name;
    }
  }
  doc.ResetSearch();
  return names;
}

void Dump(CXmlDocument& doc, const Candidates& c, int depth, std::vector<Element>& out) {
  const std::vector<std::string> names = ChildNames(doc, c);
  size_t i = 0;
  while (doc.FindNextElement()) {
    if (i >= names.size()) Finding("more children than a count of them found");
    Element e;
    e.depth = depth;
    e.name = names[i++];
    e.text = doc.GetElementText();
    e.nodeText = doc.GetNodeText();
    for (const std::string& name : c.attributes) e.attributes.push_back(doc.GetAttribute(name));
    (void)doc.GetAttribute("");
    out.push_back(std::move(e));
    if (depth < kMaxDepth && doc.EnterElement()) {
      Dump(doc, c, depth + 1, out);
      doc.LeaveElement();
    }
  }
}

std::vector<Element> Table(CXmlDocument& doc, const Candidates& c) {
  while (doc.LeaveElement()) {
  }
  doc.ResetSearch();
  std::vector<Element> table;
  Dump(doc, c, 0, table);
  doc.ResetSearch();
  return table;
}

// Puts the cursor on the element at `index` in document order.
bool GoTo(CXmlDocument& doc, size_t& index, int depth) {
  doc.ResetSearch();
  while (doc.FindNextElement()) {
    if (index-- == 0) return true;
    if (depth < kMaxDepth && doc.EnterElement()) {
      if (GoTo(doc, index, depth + 1)) return true;
      doc.LeaveElement();
    }
  }
  return false;
}

// Text fields that the edit changes on purpose are skipped.
struct Ignored {
  bool text = false;
  bool nodeText = false;
};

void Compare(const std::vector<Element>& expected, const std::vector<Element>& found,
             const std::vector<Ignored>& ignored, const Candidates& c, const char* what) {
  if (expected.size() != found.size())
    Finding(std::string(what) + ": " + std::to_string(found.size()) + " elements instead of " +
            std::to_string(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    const Element& a = expected[i];
    const Element& b = found[i];
    const std::string at = std::string(what) + ": element " + std::to_string(i) + " ";
    if (a.depth != b.depth) Finding(at + "moved to another depth");
    if (a.name != b.name) Finding(at + "is called " + b.name + " instead of " + a.name);
    if (!ignored[i].text && a.text != b.text)
      Finding(at + "has the text [" + b.text + "] instead of [" + a.text + "]");
    if (!ignored[i].nodeText && a.nodeText != b.nodeText)
      Finding(at + "has the node text [" + b.nodeText + "] instead of [" + a.nodeText + "]");
    for (size_t k = 0; k < c.attributes.size(); ++k)
      if (a.attributes[k] != b.attributes[k])
        Finding(at + "has " + c.attributes[k] + "=[" + b.attributes[k] + "] instead of [" +
                a.attributes[k] + "]");
  }
}

// Whether every "=" of the text stands between a name, parted by a blank
// from what goes before it, and a quoted value, and every quote belongs to
// such a value. The parser pairs quotes from the start of a tag, the
// attribute reader from the start of each value; a "=" without a value
// takes whatever follows it, and a name without a blank before it runs into
// the tag's name. In such a tag the two readings differ and what an edit
// does to it is not fixed: those documents (and with them any text that
// holds a "=" or a quote of its own) are only walked.
bool ValuesAreQuoted(std::string_view text) {
  constexpr std::string_view kWhite = " \t\n\r";
  constexpr std::string_view kNotInName = " \t\n\r<>=/?\"'";
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '\'') return false;
    if (c != '=') continue;
    // The name before it, parted from what goes before by a blank.
    size_t nameEnd = i;
    while (nameEnd > 0 && kWhite.find(text[nameEnd - 1]) != std::string_view::npos) --nameEnd;
    size_t nameStart = nameEnd;
    while (nameStart > 0 && kNotInName.find(text[nameStart - 1]) == std::string_view::npos)
      --nameStart;
    if (nameStart == nameEnd || nameStart == 0 ||
        kWhite.find(text[nameStart - 1]) == std::string_view::npos)
      return false;
    const size_t quote = text.find_first_not_of(kWhite, i + 1);
    if (quote == std::string_view::npos || (text[quote] != '"' && text[quote] != '\''))
      return false;
    i = text.find(text[quote], quote + 1);
    if (i == std::string_view::npos) return false;
  }
  return true;
}

uint64_t Hash(std::string_view text) {
  uint64_t h = 1469598103934665603ull;
  for (const char ch : text) h = (h ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
  return h;
}

size_t AttributeIndex(const Candidates& c, std::string_view name) {
  return static_cast<size_t>(std::find(c.attributes.begin(), c.attributes.end(), name) -
                             c.attributes.begin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::AsText(data, size);
  const Candidates candidates = CandidatesOf(text);
  CXmlDocument doc;
  const bool wellFormed = doc.ParseText(text);
  const std::vector<Element> before = Table(doc, candidates);
  if (!wellFormed || before.empty() || !ValuesAreQuoted(text)) return 0;

  // The edit: 0 an element after the target, 1 one inside it as its last
  // child, 2 an attribute of the target set (one it has, or a new one).
  // Only the top element has no place after it in a well-formed document.
  const uint64_t h = Hash(text);
  const size_t target = h % before.size();
  int edit = static_cast<int>((h >> 20) % 3);
  if (edit == 0 && before[target].depth == 0) edit = 1;
  const bool withText = ((h >> 24) & 1) != 0;

  size_t index = target;
  if (!GoTo(doc, index, 0)) Finding("an element of the table cannot be reached");
  std::vector<Element> expected = before;
  std::vector<Ignored> ignored(before.size());
  // Every element around the edit gets other content.
  for (int depth = before[target].depth, i = static_cast<int>(target) - 1; i >= 0; --i) {
    if (before[i].depth < depth) {
      ignored[i].text = true;
      depth = before[i].depth;
    }
  }
  if (edit == 2) {
    // An attribute written without a value gives its own name; what a new
    // value does to one is not fixed.
    std::vector<size_t> present;
    for (size_t k = 0; k < candidates.attributes.size(); ++k) {
      const std::string& value = before[target].attributes[k];
      if (!value.empty() && value != candidates.attributes[k]) present.push_back(k);
    }
    const size_t k = present.empty() ? AttributeIndex(candidates, kAddedAttribute)
                                     : present[(h >> 32) % present.size()];
    if (before[target].attributes[k] == candidates.attributes[k]) return 0;
    if (!doc.SetAttribute(candidates.attributes[k], kValue)) Finding("SetAttribute refused");
    expected[target].attributes[k] = kValue;
  } else {
    if (edit == 1) {
      if (!doc.EnterElement()) Finding("the target cannot be entered");
      ignored[target].text = true;
      ignored[target].nodeText = true;
    }
    if (!doc.AppendElement(kAddedName, withText ? kAddedText : std::string_view()) ||
        !doc.SetAttribute(kAddedAttribute, kValue))
      Finding("the edit was refused");
    // The added element follows the target's last descendant.
    size_t after = target + 1;
    while (after < before.size() && before[after].depth > before[target].depth) ++after;
    Element added;
    added.depth = before[target].depth + (edit == 1 ? 1 : 0);
    added.name = std::string(kAddedName);
    if (withText) {
      added.text = "v&lt;&amp;&gt;";
      added.nodeText = std::string(kAddedText);
    }
    added.attributes.resize(candidates.attributes.size());
    added.attributes[AttributeIndex(candidates, kAddedAttribute)] = kValue;
    if (added.depth <= kMaxDepth) {
      expected.insert(expected.begin() + static_cast<ptrdiff_t>(after), std::move(added));
      ignored.insert(ignored.begin() + static_cast<ptrdiff_t>(after), Ignored{});
    }
  }

  CXmlDocument fresh;
  if (!fresh.ParseText(doc.GetText()))
    Finding("the edited text no longer parses: " + fresh.GetResultText());
  const std::vector<Element> edited = Table(doc, candidates);
  const std::vector<Element> reparsed = Table(fresh, candidates);
  Compare(edited, reparsed, std::vector<Ignored>(edited.size()), candidates,
          "the edited document and a fresh parse of its text differ");
  Compare(expected, reparsed, ignored, candidates, "the edit changed more than itself");
  return 0;
}
