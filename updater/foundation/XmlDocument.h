// Updater's own XML document: one text, a table of its elements built when the
// text is set, a cursor over that table, and edits made in place so that the
// rest of the text stays byte for byte as it was.
//
// It is deliberately lenient. A parse never fails: it keeps the first problem
// as a result text and leaves every element it found navigable (an element
// that is never ended stays in the table without content). Element text is
// handed out raw; only attribute values and node texts are decoded. Names are
// compared case-sensitively. Texts are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CXmlDocument {
 public:
  CXmlDocument();
  ~CXmlDocument();
  CXmlDocument(const CXmlDocument&) = delete;
  CXmlDocument& operator=(const CXmlDocument&) = delete;

  // Replaces the text, parses it and puts the cursor at the top. True when no
  // problem was found and there is exactly one top-level element.
  bool ParseText(std::string_view text);

  // Looks for the next child of the cursor's parent called name, after the
  // current element (or from the first child when there is none). An empty
  // name matches any element. The given name ends at a blank, "=", "/", "["
  // or "]"; what follows is ignored.
  bool FindNextElement(std::string_view name = {});
  // The next search starts again at the parent's first child.
  void ResetSearch();
  // The current element becomes the parent; false when there is none.
  bool EnterElement();
  // The parent becomes the current element again; false at the top.
  bool LeaveElement();

  // Whether the current element was ended: by its end tag, or written as
  // "<name/>". An element of a text cut short is not.
  bool IsElementEnded() const;

  // The content of the current element exactly as written.
  std::string GetElementText() const;
  // The decoded text of the current element: its text nodes and CDATA
  // sections, or empty when it has child elements or no end tag.
  std::string GetNodeText() const;
  // The decoded value of an attribute of the current element; an attribute
  // without a value gives its own name.
  std::string GetAttribute(std::string_view name) const;
  // Whether the current element has the attribute, with a value or without.
  bool HasAttribute(std::string_view name) const;
  // The names of the current element's attributes in their order, each as
  // often as it is written (one without a value too).
  std::vector<std::string> GetAttributeNames() const;
  // The current element's attributes exactly as written, in their order:
  // each from its name to the end of its value (its quotes included), or
  // its name alone when it has no value.
  std::vector<std::string> GetAttributeTexts() const;
  // Whether the current element (with none, the one the cursor is in; at
  // the top, the document) holds anything but white space beside its child
  // elements: text, CDATA, a comment, a declaration.
  bool HasContentBesideElements() const;

  // Adds an element after the current one (or as the parent's last child)
  // and makes it current. Without text it is written "<name/>".
  bool AppendElement(std::string_view name, std::string_view text = {});
  // Sets (or adds) an attribute of the current element.
  bool SetAttribute(std::string_view name, std::string_view value);

  // Writes the text unchanged, through a temporary file renamed into place.
  bool WriteToFile(const std::filesystem::path& path);

  const std::string& GetText() const { return m_text; }
  // The first problem of the last parse, or the result of the last save.
  const std::string& GetResultText() const { return m_result; }
  bool IsIllFormed() const;

 private:
  using Index = int32_t;

  enum : uint8_t {
    kNoEndTag = 1,  // written with "/>", or never ended
    kFirstChild = 2,
    kIllFormed = 4,  // kept on entry 0 for the whole document
    kEmptyTag = 8,   // written with "/>"
  };

  struct Entry {
    size_t start = 0;
    size_t length = 0;
    size_t startTagLength = 0;
    size_t endTagLength = 0;
    Index parent = 0;
    Index firstChild = 0;
    Index nextSibling = 0;
    // For a first child: the last child of the same parent.
    Index prevSibling = 0;
    uint8_t flags = 0;
  };

  // Entries in blocks of fixed size, so that growing moves at most one block.
  class CTable {
   public:
    static constexpr size_t kBlockSize = 65536;
    void Reset(size_t capacity);
    Index Add();
    Entry& operator[](Index i) { return m_blocks[i / kBlockSize][i % kBlockSize]; }
    const Entry& operator[](Index i) const { return m_blocks[i / kBlockSize][i % kBlockSize]; }
    Index Size() const { return m_size; }

   private:
    void Reserve(size_t capacity);
    std::vector<std::vector<Entry>> m_blocks;
    size_t m_capacity = 0;
    Index m_size = 0;
  };

  enum class NodeKind {
    Text,
    Whitespace,
    StartTag,
    EndTag,
    ProcessingInstruction,
    Comment,
    CData,
    Doctype,
    Declaration,
    Bad,
  };

  struct Node {
    NodeKind kind = NodeKind::Text;
    size_t start = 0;
    size_t end = 0;  // one past the node
    bool empty = false;
    bool unterminated = false;
    std::string error;
  };

  Node ReadNode(size_t pos, size_t limit) const;
  void ReadDoctype(Node& node, size_t limit) const;
  std::string_view TagName(size_t tagStart) const;
  std::string_view SearchName(const Entry& e) const;
  // Where the start tag's end mark (">" or "/>") begins.
  static size_t TagMark(const Entry& e);

  void RecordError(std::string text);
  Index AddElement(const Node& node, Index parent);
  void LinkLastChild(Index parent, Index child);
  void CloseElement(Index element, const Node& endTag);
  void UnendOpenElements(size_t firstOpen, Index into);
  void HandleEndTag(const Node& node);
  void PushOpen(Index element);
  void PopOpen();

  std::string DecodeNodes(size_t from, size_t to) const;
  void Splice(size_t pos, size_t removed, std::string_view inserted);

  std::string m_text;
  std::string m_result;
  CTable m_table;
  std::vector<Index> m_open;
  // Counts of open element names, kept only once an end tag has not matched
  // the innermost element, so that a run of stray end tags stays linear.
  std::unordered_map<std::string_view, uint32_t> m_openNames;
  bool m_trackNames = false;
  Index m_parent = 0;
  Index m_current = 0;
  Index m_child = 0;
  int m_nodeKind = 0;
};

// The text with the five entities escaped, fit for an attribute value that
// GetAttribute decodes again.
std::string EscapeXmlAttribute(std::string_view text);
