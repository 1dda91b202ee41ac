/*
 * Parses a text into a flat table of element entries, walks it with a cursor, reads element text
 * and attributes on demand, and edits the text in place while keeping the table in step. ParseText
 * scans node by node with ReadNode. It adds an entry for each start tag as the last child of the
 * innermost open element, and lets end tags close elements or, on a mismatch, un-end the elements
 * they skip. Any input therefore yields a tree, with faults kept in m_result and the kIllFormed
 * flag of entry 0. Entries hold only offsets into m_text, so every edit goes through Splice. Reads
 * and edits act on m_current, which FindNextElement, EnterElement and LeaveElement move.
 */
#include "foundation/XmlDocument.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/SafeFileWriter.h"
#include "platform/TextEncoding.h"

namespace {

bool IsWhite(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Any byte from 'a' upward counts, so bytes 0x80 and above (UTF-8 lead and trail bytes) also start
// a name. Digits, '-' and '.' do not.
bool IsNameStart(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || c >= 'a';
}

// Where the name of a start or end tag stops while parsing.
bool EndsTagName(char c) {
  return IsWhite(c) || c == '/' || c == '>';
}

// Where the name of an element stops when it is searched for.
bool EndsSearchName(char c) {
  // Stops at more characters than EndsTagName does, so the name compared by FindNextElement can be
  // shorter than the one the parser matched end tags against.
  return IsWhite(c) || c == '<' || c == '>' || c == '=' || c == '\\' || c == '/' || c == '?' ||
         c == '!';
}

bool EndsAttributeName(char c) {
  return c == '=' || IsWhite(c) || c == '>' || c == '/' || c == '?';
}

std::string Offset(size_t pos) {
  return std::to_string(pos);
}

// '<', '&' and '>' are always escaped. Both quotes are escaped only for attribute values, so the
// value stays intact inside either kind of quote.
void AppendEscaped(std::string& out, std::string_view text, bool attribute) {
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\'':
        if (attribute)
          out += "&apos;";
        else
          out.push_back(c);
        break;
      case '"':
        if (attribute)
          out += "&quot;";
        else
          out.push_back(c);
        break;
      default:
        out.push_back(c);
    }
  }
}

// -1 marks a non-digit, which ends the numeric reference. Only decimal digits count unless hex is
// set.
int DigitValue(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The five entities and character references 1 to 255 (taken as Windows-1252);
// everything else is copied as written. Never reads past the text.
void AppendDecoded(std::string& out, std::string_view s) {
  // Matched exactly and case-sensitively: "&LT;" is copied as written.
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&lt;", '<'}, {"&amp;", '&'}, {"&gt;", '>'}, {"&apos;", '\''}, {"&quot;", '"'}};
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const size_t amp = s.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(s.substr(i));
      break;
    }
    out.append(s.substr(i, amp - i));
    i = amp;
    const std::string_view rest = s.substr(i);
    bool done = false;
    for (const auto& [entity, ch] : kEntities) {
      if (rest.substr(0, entity.size()) == entity) {
        out.push_back(ch);
        i += entity.size();
        done = true;
        break;
      }
    }
    if (done) continue;
    // The size check guarantees that rest[2] exists.
    if (rest.size() > 2 && rest[1] == '#') {
      // At most seven characters between "&#" and ";".
      const size_t semi = rest.substr(2, 8).find(';');
      if (semi != std::string_view::npos) {
        // Only a lower-case 'x' selects hexadecimal. Digits stop at the first non-digit, but the
        // reference is consumed through its ';' all the same. For example, "&#x41;" gives semi 3
        // and reads '4','1' to get 65.
        const bool hex = rest[2] == 'x';
        uint32_t value = 0;
        for (size_t k = hex ? 3 : 2; k < 2 + semi; ++k) {
          const int d = DigitValue(rest[k], hex);
          if (d < 0) break;
          value = value * (hex ? 16 : 10) + static_cast<uint32_t>(d);
        }
        // Values of 0 or above 255, such as "&#8364;", fall through and are copied as written.
        // Seven digits at most cannot overflow 32 bits.
        if (value >= 1 && value <= 255) {
          platform::AppendCodePageChar(out, static_cast<unsigned char>(value),
                                       platform::kCodePageWestern);
          // Consumes "&#", the digits and the ';'.
          i += 2 + semi + 1;
          continue;
        }
      }
    }
    // An '&' that starts no recognised reference is kept literally, and scanning resumes at the
    // next byte.
    out.push_back('&');
    ++i;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Element table

void CXmlDocument::CTable::Reset(size_t capacity) {
  m_blocks.clear();
  m_capacity = 0;
  m_size = 0;
  Reserve(capacity);
}

void CXmlDocument::CTable::Reserve(size_t capacity) {
  // Entries are spread over blocks of at most kBlockSize, and each block is reserved for its share
  // of the capacity. A capacity of two and a half blocks reserves two full blocks and one half
  // block.
  for (size_t block = 0; block * kBlockSize < capacity; ++block) {
    const size_t want = std::min(kBlockSize, capacity - block * kBlockSize);
    if (block == m_blocks.size()) m_blocks.emplace_back();
    m_blocks[block].reserve(want);
  }
  m_capacity = capacity;
}

CXmlDocument::Index CXmlDocument::CTable::Add() {
  // When full, the capacity grows by half plus one, for example 8, then 13, then 20.
  if (static_cast<size_t>(m_size) == m_capacity) Reserve(m_capacity + m_capacity / 2 + 1);
  m_blocks[m_size / kBlockSize].emplace_back();
  return m_size++;
}

// ---------------------------------------------------------------------------

CXmlDocument::CXmlDocument() {
  // Parsing an empty text gives every document an entry 0 from the start, along with the "Empty
  // document" error.
  ParseText({});
}

CXmlDocument::~CXmlDocument() = default;

bool CXmlDocument::IsIllFormed() const {
  // The ill-formed flag is kept on entry 0, the document entry.
  return (m_table[0].flags & kIllFormed) != 0;
}

// pos is the first byte of the name, just past "<" or "</".
std::string_view CXmlDocument::TagName(size_t pos) const {
  size_t end = pos;
  while (end < m_text.size() && !EndsTagName(m_text[end])) ++end;
  return std::string_view(m_text).substr(pos, end - pos);
}

std::string_view CXmlDocument::SearchName(const Entry& e) const {
  size_t end = e.start + 1;
  while (end < m_text.size() && !EndsSearchName(m_text[end])) ++end;
  return std::string_view(m_text).substr(e.start + 1, end - e.start - 1);
}

// ---------------------------------------------------------------------------
// Nodes

CXmlDocument::Node CXmlDocument::ReadNode(size_t pos, size_t limit) const {
  const char* s = m_text.data();
  // Bounding the view at limit keeps every search inside the range. DecodeNodes relies on this to
  // stop at an element's end tag.
  const std::string_view text(s, limit);
  Node node;
  node.start = pos;

  // Anything not starting with '<' runs up to the next '<' or to limit. It counts as Whitespace
  // unless it holds at least one other byte.
  if (s[pos] != '<') {
    const size_t lt = text.find('<', pos);
    node.end = lt == std::string_view::npos ? limit : lt;
    node.kind = NodeKind::Whitespace;
    for (size_t q = pos; q < node.end; ++q) {
      if (!IsWhite(s[q])) {
        node.kind = NodeKind::Text;
        break;
      }
    }
    return node;
  }

  // An unterminated node runs to limit, so the parse loop ends after it.
  auto unterminated = [&](const char* what) {
    node.kind = NodeKind::Bad;
    node.end = limit;
    node.unterminated = true;
    node.error = std::string(what) + " at offset " + Offset(pos) + " unterminated";
    return node;
  };
  // A faulty node still runs to the next ">".
  auto incorrect = [&](const char* what) {
    node.kind = NodeKind::Bad;
    const size_t gt = text.find('>', pos + 1);
    node.end = gt == std::string_view::npos ? limit : gt + 1;
    node.error = std::string("Incorrect ") + what + " at offset " + Offset(pos);
    return node;
  };
  // A node that ends with a fixed mark searched from `from`.
  auto endsWith = [&](NodeKind kind, size_t from, std::string_view mark, const char* what) {
    const size_t at = text.find(mark, from);
    if (at == std::string_view::npos) return unterminated(what);
    node.kind = kind;
    node.end = at + mark.size();
    return node;
  };

  if (pos + 1 >= limit) return unterminated("tag");
  const char c1 = s[pos + 1];
  // An end tag runs to the first '>' after "</".
  if (c1 == '/') return endsWith(NodeKind::EndTag, pos + 2, ">", "Element end tag");
  if (IsNameStart(c1)) {
    size_t nameEnd = pos + 1;
    while (nameEnd < limit && !EndsTagName(s[nameEnd])) ++nameEnd;
    char quote = 0;
    size_t q = pos + 1;
    // A '>' inside a quoted value does not end the tag: `<A b="x>y">` ends at its last '>'. An
    // unclosed quote makes the tag unterminated.
    for (; q < limit; ++q) {
      const char ch = s[q];
      if (quote) {
        if (ch == quote) quote = 0;
      } else if (ch == '"' || ch == '\'') {
        quote = ch;
      } else if (ch == '>') {
        break;
      }
    }
    if (q >= limit) return unterminated("Element tag");
    node.kind = NodeKind::StartTag;
    node.end = q + 1;
    // "/>" makes the element empty only after the name, white space or a
    // quoted value; after an unquoted value the "/" belongs to the value.
    if (q - 1 > pos + 1 && s[q - 1] == '/') {
      const char before = s[q - 2];
      // For example, "<A/>" is empty because the '/' follows the name directly. `<A b=c/>` is not
      // empty, because 'c' precedes the '/'.
      node.empty = q - 1 == nameEnd || IsWhite(before) || before == '"' || before == '\'';
    }
    return node;
  }
  if (c1 == '?')
    return endsWith(NodeKind::ProcessingInstruction, pos + 2, "?>", "Processing instruction");
  // Any other byte after '<', such as a digit or a space, makes a faulty tag.
  if (c1 != '!') return incorrect("tag name character");

  if (pos + 2 >= limit) return unterminated("tag");
  const char c2 = s[pos + 2];
  switch (c2) {
    case '-':
      if (pos + 3 >= limit) return unterminated("Comment");
      if (s[pos + 3] != '-') return incorrect("comment tag");
      return endsWith(NodeKind::Comment, pos + 4, "-->", "Comment");
    case '[':
      if (pos + 3 >= limit) return unterminated("CDATA Section");
      if (s[pos + 3] != 'C') return incorrect("tag");
      return endsWith(NodeKind::CData, pos + 4, "]]>", "CDATA Section");
    case 'D':
      // A DOCTYPE may contain markup of its own, which ReadDoctype steps over.
      ReadDoctype(node, limit);
      return node;
    case 'E':
    case 'A':
    case 'N':
      // Declarations whose keyword starts with E, A or N run to the next '>'.
      return endsWith(NodeKind::Declaration, pos + 3, ">", "tag");
    default:
      return incorrect("! tag");
  }
}

// Nested items are read as nodes of their own; nested declarations are only
// counted, so a hostile text cannot drive the reader into deep recursion.
void CXmlDocument::ReadDoctype(Node& node, size_t limit) const {
  const char* s = m_text.data();
  // depth counts the "<!D" openings, so each '>' closes only the innermost one. In "<!DOCTYPE a
  // [<!DOCTYPE b>]>" the node ends at the second '>'.
  size_t depth = 1;
  size_t q = node.start + 3;
  while (q < limit) {
    const char ch = s[q];
    if (ch == '>') {
      ++q;
      if (--depth == 0) {
        node.kind = NodeKind::Doctype;
        node.end = q;
        return;
      }
      continue;
    }
    if (ch != '<') {
      ++q;
      continue;
    }
    if (q + 2 < limit && s[q + 1] == '!' && s[q + 2] == 'D') {
      ++depth;
      q += 3;
      continue;
    }
    // Other markup, such as a comment, is skipped as one node, so a '>' inside it does not count.
    // The first inner error is kept.
    Node inner = ReadNode(q, limit);
    // An inner node that runs off the end leaves the DOCTYPE unterminated as well.
    if (inner.unterminated) break;
    if (node.error.empty()) node.error = std::move(inner.error);
    q = inner.end;
  }
  // Reached only when limit comes before the closing '>'.
  node.kind = NodeKind::Bad;
  node.end = limit;
  node.unterminated = true;
  node.error = "Doctype at offset " + Offset(node.start) + " unterminated";
}

// ---------------------------------------------------------------------------
// Parse

void CXmlDocument::RecordError(std::string text) {
  // Every error marks the document ill-formed, but only the first message is kept.
  m_table[0].flags |= kIllFormed;
  if (m_result.empty()) m_result = std::move(text);
}

// Siblings are linked forward through nextSibling, which is 0 after the last. The first child's
// prevSibling points to the last child, so appending takes constant time. A lone child's
// prevSibling is itself.
void CXmlDocument::LinkLastChild(Index parent, Index child) {
  Entry& c = m_table[child];
  c.parent = parent;
  c.nextSibling = 0;
  const Index first = m_table[parent].firstChild;
  if (first == 0) {
    m_table[parent].firstChild = child;
    c.prevSibling = child;
    c.flags |= kFirstChild;
    return;
  }
  const Index last = m_table[first].prevSibling;
  m_table[last].nextSibling = child;
  c.prevSibling = last;
  c.flags &= ~kFirstChild;
  m_table[first].prevSibling = child;
}

// The length covers only the start tag until CloseElement extends it. An empty "<A/>" gets
// kNoEndTag and kEmptyTag at once.
CXmlDocument::Index CXmlDocument::AddElement(const Node& node, Index parent) {
  const Index idx = m_table.Add();
  Entry& e = m_table[idx];
  e.start = node.start;
  e.startTagLength = node.end - node.start;
  e.length = e.startTagLength;
  e.flags = node.empty ? kNoEndTag | kEmptyTag : 0;
  LinkLastChild(parent, idx);
  return idx;
}

void CXmlDocument::PushOpen(Index element) {
  // Capacity grows 0, 6, 18, 42, and so on.
  if (m_open.size() == m_open.capacity()) m_open.reserve(m_open.capacity() * 2 + 6);
  m_open.push_back(element);
  // Names are counted only once HandleEndTag has switched tracking on.
  if (m_trackNames) ++m_openNames[TagName(m_table[element].start + 1)];
}

void CXmlDocument::PopOpen() {
  if (m_trackNames) --m_openNames[TagName(m_table[m_open.back()].start + 1)];
  m_open.pop_back();
}

// The length now runs from the start tag through the end tag.
void CXmlDocument::CloseElement(Index element, const Node& endTag) {
  Entry& e = m_table[element];
  e.endTagLength = endTag.end - endTag.start;
  e.length = endTag.end - e.start;
}

// The open elements from m_open[firstOpen] inward are not ended: each keeps
// only its start tag, and its children become its following siblings, so that
// all of them end up as children of `into`. Works outward-in so that every
// child is relinked once.
void CXmlDocument::UnendOpenElements(size_t firstOpen, Index into) {
  for (size_t j = firstOpen; j < m_open.size(); ++j) {
    const Index u = m_open[j];
    Entry& ue = m_table[u];
    ue.length = ue.startTagLength;
    ue.flags |= kNoEndTag;
    const Index first = ue.firstChild;
    if (first == 0) continue;
    const Index last = m_table[first].prevSibling;
    // The children move under `into`. They lose kFirstChild because u now precedes them there.
    for (Index k = first; k != 0; k = m_table[k].nextSibling) {
      m_table[k].parent = into;
      m_table[k].flags &= ~kFirstChild;
    }
    // u is the last child of `into`; its children follow it.
    ue.firstChild = 0;
    // u was the last child of `into`. Its former first child now follows it, and its former last
    // child becomes the last child of `into` through the first child's prevSibling.
    ue.nextSibling = first;
    m_table[first].prevSibling = u;
    m_table[m_table[into].firstChild].prevSibling = last;
  }
  while (m_open.size() > firstOpen) PopOpen();
}

void CXmlDocument::HandleEndTag(const Node& node) {
  const std::string_view name = TagName(node.start + 2);
  // Common case: the end tag closes the innermost open element.
  if (!m_open.empty() && TagName(m_table[m_open.back()].start + 1) == name) {
    CloseElement(m_open.back(), node);
    PopOpen();
    return;
  }
  // Counting starts on the first mismatch. PushOpen and PopOpen then keep the counts current until
  // ParseText clears them.
  if (!m_trackNames) {
    m_trackNames = true;
    for (Index open : m_open) ++m_openNames[TagName(m_table[open].start + 1)];
  }
  const auto it = m_openNames.find(name);
  // An end tag whose name matches no open element is dropped once the error is recorded.
  if (it == m_openNames.end() || it->second == 0) {
    RecordError("No start tag for end tag '" + std::string(name) + "' at offset " +
                Offset(node.start));
    return;
  }
  // The search runs from the innermost element outward. The positive count guarantees a match.
  size_t match = m_open.size() - 1;
  while (TagName(m_table[m_open[match]].start + 1) != name) --match;
  const Entry& inner = m_table[m_open.back()];
  RecordError("End tag '" + std::string(name) + "' at offset " + Offset(node.start + 1) +
              " does not match start tag '" + std::string(TagName(inner.start + 1)) +
              "' at offset " + Offset(inner.start));
  // The elements inside the match lose their ends. For "<A><B><C/></A>", B keeps only its start
  // tag and C becomes A's child after B.
  UnendOpenElements(match + 1, m_open[match]);
  CloseElement(m_open[match], node);
  PopOpen();
}

// Returns true only when no error was recorded and exactly one root element exists.
bool CXmlDocument::ParseText(std::string_view text) {
  m_text.assign(text);
  m_result.clear();
  // Assigning a fresh vector also drops the old capacity.
  m_open = std::vector<Index>();
  m_openNames.clear();
  m_trackNames = false;
  const size_t n = m_text.size();
  // The first guess allows one entry per 64 bytes plus 8, so a 6400-byte text reserves 108.
  m_table.Reset(n / 64 + 8);
  // Index 0 also means "none" in every link field, which is why real entries start at 1.
  m_table.Add();  // entry 0: the document

  if (n == 0) {
    RecordError("Empty document");
  } else {
    size_t pos = 0;
    while (pos < n) {
      const Node node = ReadNode(pos, n);
      if (!node.error.empty()) RecordError(node.error);
      if (node.kind == NodeKind::StartTag) {
        const Index parent = m_open.empty() ? 0 : m_open.back();
        const Index idx = AddElement(node, parent);
        // An empty element expects no end tag, so it is never opened.
        if (!node.empty) PushOpen(idx);
      } else if (node.kind == NodeKind::EndTag) {
        HandleEndTag(node);
      }
      // Each node ends past its start, so the loop always advances.
      pos = node.end;
    }
    if (!m_open.empty()) {
      const Entry& inner = m_table[m_open.back()];
      RecordError("Element '" + std::string(TagName(inner.start + 1)) + "' at offset " +
                  Offset(inner.start) + " not ended");
      // With `into` 0, the children of the still-open elements rise to the top level. For example,
      // "<A><B/>" leaves A and B as siblings, and the check below then reports a root sibling.
      UnendOpenElements(0, 0);
    }
    m_table[0].length = n;
    const Index root = m_table[0].firstChild;
    if (root == 0)
      RecordError("No root element");
    else if (m_table[root].nextSibling != 0)
      RecordError("Root element has sibling");
  }
  m_openNames.clear();
  m_trackNames = false;
  // The cursor is reset to before the root: the first FindNextElement searches the document's
  // children.
  m_parent = m_current = m_child = 0;
  m_nodeKind = 0;
  const Index root = m_table[0].firstChild;
  return m_result.empty() && root != 0 && m_table[root].nextSibling == 0;
}

// ---------------------------------------------------------------------------
// Cursor

bool CXmlDocument::FindNextElement(std::string_view name) {
  // Only the part before the first space, '=', '/', '[' or ']' is compared, so "ITEM[2]" matches
  // ITEM. An empty name matches any element.
  std::string_view key = name;
  const size_t cut = key.find_first_of(" =/[]");
  if (cut != std::string_view::npos) key = key.substr(0, cut);
  // The search continues after the current element, or starts at the first child of the parent.
  Index i = m_current ? m_table[m_current].nextSibling : m_table[m_parent].firstChild;
  for (; i != 0; i = m_table[i].nextSibling) {
    if (name.empty() || SearchName(m_table[i]) == key) {
      m_current = i;
      m_child = 0;
      m_nodeKind = 1;
      return true;
    }
  }
  return false;
}

// The next FindNextElement restarts at the first child of m_parent.
void CXmlDocument::ResetSearch() {
  m_current = 0;
  m_child = 0;
  m_nodeKind = 0;
}

// m_child, remembered by LeaveElement, becomes current. This makes re-entering the same element
// resume where the last visit left off. After FindNextElement it is 0, so the search starts at the
// first child.
bool CXmlDocument::EnterElement() {
  if (m_current == 0) return false;
  m_parent = m_current;
  m_current = m_child;
  m_child = 0;
  m_nodeKind = m_current ? 1 : 0;
  return true;
}

// The element left is remembered in m_child for a later EnterElement.
bool CXmlDocument::LeaveElement() {
  if (m_parent == 0) return false;
  m_child = m_current;
  m_current = m_parent;
  m_parent = m_table[m_current].parent;
  m_nodeKind = 1;
  return true;
}

// ---------------------------------------------------------------------------
// Reading

bool CXmlDocument::IsElementEnded() const {
  if (m_current == 0) return false;
  const uint8_t flags = m_table[m_current].flags;
  // An element whose end was lost to a repair counts as not ended. One written as "<A/>" counts as
  // ended.
  return (flags & kNoEndTag) == 0 || (flags & kEmptyTag) != 0;
}

std::string CXmlDocument::GetElementText() const {
  if (m_current == 0) return {};
  const Entry& e = m_table[m_current];
  if (e.flags & kNoEndTag) return {};
  // The raw content between the tags, undecoded.
  return m_text.substr(e.start + e.startTagLength, e.length - e.startTagLength - e.endTagLength);
}

// Text nodes are decoded and CDATA is copied as written. Tags, comments and processing
// instructions are dropped.
std::string CXmlDocument::DecodeNodes(size_t from, size_t to) const {
  std::string out;
  const std::string_view text(m_text);
  size_t pos = from;
  while (pos < to) {
    const Node node = ReadNode(pos, to);
    if (node.kind == NodeKind::Text) {
      AppendDecoded(out, text.substr(node.start, node.end - node.start));
    } else if (node.kind == NodeKind::CData) {
      // The content starts past the nine bytes of "<![CDATA[" and ends before "]]>".
      const size_t inner = node.start + 9;  // "<![CDATA["
      if (node.end >= inner + 3) out.append(text.substr(inner, node.end - 3 - inner));
    }
    pos = node.end;
  }
  return out;
}

std::string CXmlDocument::GetNodeText() const {
  if (m_current == 0) return {};
  const Entry& e = m_table[m_current];
  // Elements with children or without an end tag have no node text.
  if (e.firstChild != 0 || (e.flags & kNoEndTag)) return {};
  const size_t from = e.start + e.startTagLength;
  const size_t to = e.start + e.length - e.endTagLength;
  const std::string_view content = std::string_view(m_text).substr(from, to - from);
  // Content without markup is decoded directly, without a node scan.
  if (content.find('<') == std::string_view::npos) {
    std::string out;
    AppendDecoded(out, content);
    return out;
  }
  return DecodeNodes(from, to);
}

namespace {

struct AttributeSpan {
  size_t nameStart = 0;
  size_t nameEnd = 0;
  size_t outerStart = 0;  // the value with its quotes
  size_t outerEnd = 0;
  size_t valueStart = 0;
  size_t valueEnd = 0;
  bool hasValue = false;
};

// Walks the attributes of the start tag from tagStart to its end mark at
// tagMark (its ">", or the "/>" that made the element empty): no value runs
// into the mark, so what the parse took for the end of the tag never reads
// as part of a value. lastEnd receives the end of the last attribute (or of
// the tag name).
std::vector<AttributeSpan> ListAttributes(std::string_view s, size_t tagStart, size_t tagMark,
                                          size_t* lastEnd) {
  std::vector<AttributeSpan> spans;
  size_t p = tagStart + 1;
  while (p < tagMark && !EndsTagName(s[p])) ++p;
  if (lastEnd) *lastEnd = p;
  while (p < tagMark) {
    const char ch = s[p];
    if (ch == '>') break;
    // Stray separators between attributes are skipped.
    if (IsWhite(ch) || ch == '/' || ch == '?' || ch == '=') {
      ++p;
      continue;
    }
    AttributeSpan span;
    span.nameStart = p;
    while (p < tagMark && !EndsAttributeName(s[p])) ++p;
    span.nameEnd = p;
    size_t q = p;
    while (q < tagMark && IsWhite(s[q])) ++q;
    size_t end = span.nameEnd;
    // A name without '=' has no value. Readers take its value to be its own name.
    if (q < tagMark && s[q] == '=') {
      ++q;
      while (q < tagMark && IsWhite(s[q])) ++q;
      span.hasValue = true;
      span.outerStart = q;
      if (q < tagMark && (s[q] == '"' || s[q] == '\'')) {
        // The closing quote is searched for only before the mark. Without one, the value runs up
        // to the mark.
        const size_t close = s.substr(0, tagMark).find(s[q], q + 1);
        span.valueStart = q + 1;
        span.valueEnd = close == std::string_view::npos ? tagMark : close;
        end = close == std::string_view::npos ? tagMark : close + 1;
      } else {
        while (q < tagMark && !IsWhite(s[q]) && s[q] != '>') ++q;
        span.valueStart = span.outerStart;
        span.valueEnd = q;
        end = q;
      }
      span.outerEnd = end;
    }
    p = end;
    if (lastEnd) *lastEnd = end;
    spans.push_back(span);
  }
  return spans;
}

// The first attribute called name.
bool FindAttribute(std::string_view s, size_t tagStart, size_t tagMark, std::string_view name,
                   AttributeSpan* found, size_t* lastEnd) {
  for (const AttributeSpan& span : ListAttributes(s, tagStart, tagMark, lastEnd)) {
    // Names are compared exactly. With duplicates, the first one wins.
    if (s.substr(span.nameStart, span.nameEnd - span.nameStart) == name) {
      *found = span;
      return true;
    }
  }
  return false;
}

// Every attribute as GetAttribute reads it: its name and decoded value.
std::vector<std::pair<std::string, std::string>> ReadAttributes(std::string_view s, size_t tagStart,
                                                                size_t tagMark) {
  std::vector<std::pair<std::string, std::string>> attributes;
  for (const AttributeSpan& span : ListAttributes(s, tagStart, tagMark, nullptr)) {
    std::string name(s.substr(span.nameStart, span.nameEnd - span.nameStart));
    std::string value;
    if (span.hasValue)
      AppendDecoded(value, s.substr(span.valueStart, span.valueEnd - span.valueStart));
    else
      value = name;
    attributes.emplace_back(std::move(name), std::move(value));
  }
  return attributes;
}

}  // namespace

size_t CXmlDocument::TagMark(const Entry& e) {
  // Points at the '>' or at the '/' of "/>": "<A/>" starting at 0 with length 4 gives 2.
  return e.start + e.startTagLength - ((e.flags & kEmptyTag) ? 2 : 1);
}

std::string CXmlDocument::GetAttribute(std::string_view name) const {
  if (m_current == 0) return {};
  const Entry& e = m_table[m_current];
  AttributeSpan span;
  if (!FindAttribute(m_text, e.start, TagMark(e), name, &span, nullptr)) return {};
  // A valueless attribute reads as its own name: `<X checked>` gives "checked".
  if (!span.hasValue) return std::string(name);
  std::string out;
  AppendDecoded(out,
                std::string_view(m_text).substr(span.valueStart, span.valueEnd - span.valueStart));
  return out;
}

bool CXmlDocument::HasAttribute(std::string_view name) const {
  if (m_current == 0) return false;
  const Entry& e = m_table[m_current];
  AttributeSpan span;
  return FindAttribute(m_text, e.start, TagMark(e), name, &span, nullptr);
}

std::vector<std::string> CXmlDocument::GetAttributeNames() const {
  std::vector<std::string> names;
  if (m_current == 0) return names;
  const Entry& e = m_table[m_current];
  for (const AttributeSpan& span : ListAttributes(m_text, e.start, TagMark(e), nullptr))
    names.emplace_back(m_text, span.nameStart, span.nameEnd - span.nameStart);
  return names;
}

std::vector<std::string> CXmlDocument::GetAttributeTexts() const {
  std::vector<std::string> texts;
  if (m_current == 0) return texts;
  const Entry& e = m_table[m_current];
  for (const AttributeSpan& span : ListAttributes(m_text, e.start, TagMark(e), nullptr)) {
    // The attribute as written, quotes and entities included, such as `b="x&amp;y"`.
    const size_t end = span.hasValue ? span.outerEnd : span.nameEnd;
    texts.emplace_back(m_text, span.nameStart, end - span.nameStart);
  }
  return texts;
}

bool CXmlDocument::HasContentBesideElements() const {
  // Without a current element the parent is used, and without either the document entry 0 is used,
  // covering the whole text.
  const Index element = m_current ? m_current : (m_parent ? m_parent : 0);
  const Entry& e = m_table[element];
  // An element without an end tag has no content.
  if (element != 0 && (e.flags & kNoEndTag)) return false;
  size_t pos = element == 0 ? 0 : e.start + e.startTagLength;
  const size_t end = element == 0 ? m_text.size() : e.start + e.length - e.endTagLength;
  // Between the children (and around them) only white space.
  const auto besides = [this](size_t from, size_t to) {
    for (size_t q = from; q < to; ++q)
      if (!IsWhite(m_text[q])) return true;
    return false;
  };
  for (Index child = e.firstChild; child != 0; child = m_table[child].nextSibling) {
    const Entry& c = m_table[child];
    if (besides(pos, c.start)) return true;
    pos = c.start + c.length;
  }
  return besides(pos, end);
}

// ---------------------------------------------------------------------------
// Editing

// Replaces `removed` bytes at pos and moves every element after the change
// and stretches every element around it.
void CXmlDocument::Splice(size_t pos, size_t removed, std::string_view inserted) {
  // Entries starting at or after the replaced range move by delta, and entries enclosing pos grow
  // by it. Inserting 5 bytes at offset 10 moves an entry at 20 to 25 and stretches an entry
  // spanning 0 to 30. An entry starting exactly at pos of an insertion is moved, not stretched.
  const auto delta = static_cast<ptrdiff_t>(inserted.size()) - static_cast<ptrdiff_t>(removed);
  m_text.replace(pos, removed, inserted);
  m_table[0].length = m_text.size();
  const Index count = m_table.Size();
  for (Index i = 1; i < count; ++i) {
    Entry& e = m_table[i];
    if (e.start >= pos + removed)
      e.start += delta;
    else if (e.start < pos && e.start + e.length > pos)
      e.length += delta;
  }
}

bool CXmlDocument::AppendElement(std::string_view name, std::string_view text) {
  if (name.empty()) return false;
  std::string element = "<";
  element += name;
  // Empty text writes "<name/>". Otherwise the text is escaped as element content.
  if (text.empty()) {
    element += "/>";
  } else {
    element += '>';
    AppendEscaped(element, text, false);
    element += "</";
    element += name;
    element += '>';
  }

  const Index parent = m_parent;
  const Index current = m_current;
  size_t newStart;
  // This branch gives the first child to a parent that has no end tag.
  if (current == 0 && parent != 0 && (m_table[parent].flags & kNoEndTag)) {
    // The parent gets content: "<P/>" becomes "<P>", the element, "</P>".
    const Entry p = m_table[parent];
    const std::string_view pname = TagName(p.start + 1);
    // The insert goes over the '/' of "<P/>", or just before the '>' of an unended "<P>". The
    // original '>' then closes the new "</P".
    std::string insert = ">\r\n" + element + "\r\n</" + std::string(pname);
    const size_t gt = p.start + p.startTagLength - 1;
    const size_t at = (p.flags & kEmptyTag) ? gt - 1 : gt;
    const size_t endTagLength = pname.size() + 3;
    Splice(at, (p.flags & kEmptyTag) ? 1 : 0, insert);
    Entry& pe = m_table[parent];
    // The start tag now ends at the '>' inserted at `at`. Splice has already stretched the length.
    pe.startTagLength = at - p.start + 1;
    pe.endTagLength = endTagLength;
    pe.flags &= ~(kNoEndTag | kEmptyTag);
    // The new element starts after ">\r\n".
    newStart = at + 3;
  } else {
    size_t pos;
    if (current != 0) {
      pos = m_table[current].start + m_table[current].length;
    } else if (parent == 0) {
      pos = m_text.size();
    } else {
      const Entry& p = m_table[parent];
      pos = p.start + p.length - p.endTagLength;
    }
    // Go past the line break that ends the sibling before.
    size_t q = pos;
    while (q < m_text.size() && IsWhite(m_text[q])) ++q;
    // White space is skipped only when a tag or the end of the text follows. Otherwise the insert
    // goes right at pos.
    if (q == m_text.size() || m_text[q] == '<') pos = q;
    std::string insert;
    // A parent with nothing between its tags, such as "<P></P>", first gets a line break.
    if (current == 0 && parent != 0 &&
        m_table[parent].length == m_table[parent].startTagLength + m_table[parent].endTagLength)
      insert = "\r\n";
    newStart = pos + insert.size();
    insert += element;
    insert += "\r\n";
    Splice(pos, 0, insert);
  }

  // Added after Splice, so the shift does not touch the new entry.
  const Index idx = m_table.Add();
  {
    Entry& e = m_table[idx];
    e.start = newStart;
    e.length = element.size();
    // A start tag "<name>" is name size plus 2. A self-closing element is entirely start tag.
    e.startTagLength = text.empty() ? element.size() : name.size() + 2;
    e.endTagLength = text.empty() ? 0 : name.size() + 3;
    e.flags = text.empty() ? kNoEndTag | kEmptyTag : 0;
  }
  if (current == 0) {
    LinkLastChild(parent, idx);
  } else {
    Entry& c = m_table[current];
    Entry& e = m_table[idx];
    e.parent = parent;
    e.prevSibling = current;
    e.nextSibling = c.nextSibling;
    // When current was the last child, the first child's prevSibling, which points to the last
    // child, must move to the new entry.
    if (c.nextSibling != 0)
      m_table[c.nextSibling].prevSibling = idx;
    else
      m_table[m_table[parent].firstChild].prevSibling = idx;
    c.nextSibling = idx;
  }
  m_current = idx;
  m_child = 0;
  m_nodeKind = 1;
  return true;
}

bool CXmlDocument::SetAttribute(std::string_view name, std::string_view value) {
  // A quote, "<" or "&" is in no attribute name, though the reader would
  // take one in.
  if (m_current == 0 || name.empty() || name.find_first_of("\"'<&") != std::string_view::npos)
    return false;
  // A copy, because Splice changes the table.
  const Entry e = m_table[m_current];
  const size_t tagMark = TagMark(e);
  std::string quoted = "\"";
  AppendEscaped(quoted, value, true);
  quoted += '"';
  AttributeSpan span;
  size_t lastEnd = 0;
  size_t at = 0;
  size_t removed = 0;
  std::string inserted;
  // expected begins as the attributes read now. It is then changed to what must be read back after
  // the edit.
  auto expected = ReadAttributes(m_text, e.start, tagMark);
  if (FindAttribute(m_text, e.start, tagMark, name, &span, &lastEnd)) {
    if (span.hasValue) {
      // A value is replaced together with its quotes. A valueless attribute gets "=" and the value
      // after its name.
      at = span.outerStart;
      removed = span.outerEnd - span.outerStart;
      inserted = quoted;
    } else {
      at = span.nameEnd;
      inserted = "=" + quoted;
    }
    for (auto& attribute : expected) {
      if (attribute.first == name) {
        // Only the first attribute of that name changes, matching FindAttribute.
        attribute.second = value;
        break;
      }
    }
  } else {
    // A new attribute goes after the last attribute, or after the tag name.
    at = lastEnd;
    inserted = " " + std::string(name) + "=" + quoted;
    expected.emplace_back(name, value);
  }
  // Only a change that the attribute reader reads back as exactly this one
  // is made: a tag the reader takes apart otherwise than it was meant (a
  // value left out, a quote in the tag's name) stays as it is.
  std::string tag = m_text.substr(e.start, tagMark - e.start);
  tag.replace(at - e.start, removed, inserted);
  if (ReadAttributes(tag, 0, tag.size()) != expected) return false;
  Splice(at, removed, inserted);
  // The text offsets are already updated by Splice, but the start tag's own length is not.
  m_table[m_current].startTagLength += inserted.size() - removed;
  return true;
}

bool CXmlDocument::WriteToFile(const std::filesystem::path& path) {
  std::error_code error;
  // m_result afterwards holds the error message or the byte count written.
  if (!platform::WriteFileSafely(path, m_text, &error)) {
    m_result = error.message();
    return false;
  }
  m_result = std::to_string(m_text.size()) + " bytes";
  return true;
}

// Escapes both quotes, so the result may stand inside either kind of quote.
std::string EscapeXmlAttribute(std::string_view text) {
  std::string out;
  AppendEscaped(out, text, true);
  return out;
}
