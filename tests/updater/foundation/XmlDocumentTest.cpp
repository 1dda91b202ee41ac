/*
 * Tests CXmlDocument: parsing into an element table with a first-error report, and moving a cursor
 * through it with FindNextElement, EnterElement, LeaveElement and ResetSearch. It also covers raw
 * versus decoded text, attribute reading, in-place edits and writing to a file. Several edit tests
 * re-parse the edited text and compare the two element tables through Dump. Fixture texts are read
 * from TORVANE_FIXTURES_DIR, and file writes go to a TempFolder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/XmlDocument.h"
#include "support/FileText.h"
#include "support/TempFolder.h"

namespace {

// Every element as "[raw text|attribute k]", children inside braces, in
// document order: compares two documents element by element.
void DumpChildren(CXmlDocument& doc, std::string& out) {
  // Restarts at the first child of the current level, because re-entering an element resumes at
  // the child that was current when it was left. Without the reset, siblings already visited would
  // be skipped. Recursion depth follows element nesting.
  doc.ResetSearch();
  while (doc.FindNextElement()) {
    out += "[" + doc.GetElementText() + "|" + doc.GetAttribute("k") + "]{";
    // Enter and Leave are paired, so the next FindNextElement continues among this level's
    // siblings.
    doc.EnterElement();
    DumpChildren(doc, out);
    doc.LeaveElement();
    out += "}";
  }
}

std::string Dump(CXmlDocument& doc) {
  std::string out;
  DumpChildren(doc, out);
  return out;
}

// One parse case: input text, expected result text, and whether ParseText should return true.
struct ErrorCase {
  const char* text;
  const char* result;
  bool wellFormed;
};

}  // namespace

// In a mismatch message the end tag's offset is that of its '/', while start tags use their '<'.
// In "<a><b></a>", b starts at 3 and the end tag "</a>" starts at 6 but is reported at 7. "No
// start tag" messages give the '<' instead.
TEST(XmlDocument, ReportsTheFirstProblemOfAParse) {
  const ErrorCase cases[] = {
      {"", "Empty document", false},
      {"<?xml version=\"1.0\"?>", "No root element", false},
      {"<?xml version=\"1.0\"?>\r\n<a x='1'/>\r\n", "", true},
      {"<a/><b/>", "Root element has sibling", false},
      {"<a><b></a>", "End tag 'a' at offset 7 does not match start tag 'b' at offset 3", false},
      {"</x><a/>", "No start tag for end tag 'x' at offset 0", false},
      {"<a><b/>", "Element 'a' at offset 0 not ended", false},
      {"<a><b><c></a>", "End tag 'a' at offset 10 does not match start tag 'c' at offset 6", false},
      {"<a></a", "Element end tag at offset 3 unterminated", false},
      {"<a><b x='>'", "Element tag at offset 3 unterminated", false},
      {"<a/><![CDATA[x]]", "CDATA Section at offset 4 unterminated", false},
      {"<a/><?pi x", "Processing instruction at offset 4 unterminated", false},
      {"<a/><!-- x --", "Comment at offset 4 unterminated", false},
      {"<!DOCTYPE a [<!ELEMENT a ANY>", "Doctype at offset 0 unterminated", false},
      {"<a/><", "tag at offset 4 unterminated", false},
      {"<a/><1>", "Incorrect tag name character at offset 4", false},
      {"<a/><!x>", "Incorrect ! tag at offset 4", false},
      {"<a/><!-x>", "Incorrect comment tag at offset 4", false},
      {"<a/><![x[y]]>", "Incorrect tag at offset 4", false},
      // Only the first problem is kept.
      {"</x></y>", "No start tag for end tag 'x' at offset 0", false},
  };
  for (const auto& c : cases) {
    CXmlDocument doc;
    // The return value, the result text and IsIllFormed must agree, and the result text is empty
    // on success.
    EXPECT_EQ(doc.ParseText(c.text), c.wellFormed) << c.text;
    EXPECT_EQ(doc.GetResultText(), c.result) << c.text;
    EXPECT_EQ(doc.IsIllFormed(), !c.wellFormed) << c.text;
  }
}

// A document never parsed reports the same result as an empty parse, and every query fails or
// returns empty text.
TEST(XmlDocument, EmptyDocumentFindsNothing) {
  CXmlDocument doc;
  EXPECT_EQ(doc.GetResultText(), "Empty document");
  EXPECT_FALSE(doc.FindNextElement());
  EXPECT_EQ(doc.GetElementText(), "");
  EXPECT_EQ(doc.GetNodeText(), "");
  EXPECT_EQ(doc.GetAttribute("x"), "");
  EXPECT_FALSE(doc.EnterElement());
  EXPECT_FALSE(doc.LeaveElement());
}

// Finding "b" first moves the cursor past "a", so ResetSearch is needed before "a" can be found.
TEST(XmlDocument, BothTopLevelElementsCanBeFound) {
  CXmlDocument doc;
  doc.ParseText("<a>1</a>\n<b>2</b>");
  ASSERT_TRUE(doc.FindNextElement("b"));
  EXPECT_EQ(doc.GetElementText(), "2");
  doc.ResetSearch();
  ASSERT_TRUE(doc.FindNextElement("a"));
  EXPECT_EQ(doc.GetElementText(), "1");
}

TEST(XmlDocument, NavigatesANestedDocument) {
  CXmlDocument doc;
  doc.ParseText(
      "<?xml version=\"1.0\"?>\n<root>\n"
      "  <group k=\"g1\"><item>1</item><!-- note --><item>2</item></group>\n"
      "  <other/>\n"
      "  <group k=\"g2\"><item>3</item></group>\n"
      "</root>\n");
  ASSERT_TRUE(doc.FindNextElement("root"));
  ASSERT_TRUE(doc.EnterElement());
  ASSERT_TRUE(doc.FindNextElement("group"));
  EXPECT_EQ(doc.GetAttribute("k"), "g1");
  ASSERT_TRUE(doc.EnterElement());
  ASSERT_TRUE(doc.FindNextElement("item"));
  EXPECT_EQ(doc.GetElementText(), "1");
  ASSERT_TRUE(doc.FindNextElement("item"));
  EXPECT_EQ(doc.GetElementText(), "2");
  // A failed search leaves the cursor where it was.
  EXPECT_FALSE(doc.FindNextElement("item"));
  EXPECT_EQ(doc.GetElementText(), "2");

  ASSERT_TRUE(doc.LeaveElement());
  EXPECT_EQ(doc.GetAttribute("k"), "g1");
  // Searches go on in document order after the element left...
  ASSERT_TRUE(doc.FindNextElement("group"));
  EXPECT_EQ(doc.GetAttribute("k"), "g2");
  // "other" comes before g2 in document order and searches only move forward, so it is not found
  // without a reset.
  EXPECT_FALSE(doc.FindNextElement("other"));
  // ...and start again at the first child after a reset.
  doc.ResetSearch();
  ASSERT_TRUE(doc.FindNextElement("other"));
  ASSERT_TRUE(doc.FindNextElement());
  EXPECT_EQ(doc.GetAttribute("k"), "g2");

  // Entering again resumes at the child that was current when leaving.
  ASSERT_TRUE(doc.EnterElement());
  ASSERT_TRUE(doc.FindNextElement("item"));
  ASSERT_TRUE(doc.LeaveElement());
  ASSERT_TRUE(doc.EnterElement());
  // Re-entering makes item 3 current again without a new search.
  EXPECT_EQ(doc.GetElementText(), "3");
  EXPECT_FALSE(doc.FindNextElement("item"));

  ASSERT_TRUE(doc.LeaveElement());
  ASSERT_TRUE(doc.LeaveElement());
  // The cursor is back at the top level, where there is no parent left to leave.
  EXPECT_FALSE(doc.LeaveElement());
}

// Matching is case-sensitive and needs the whole element name, so "ite" fails. The search text may
// go on past the name after a space, '=', '/', '[' or ']'. An element's name ends at '!', '=', '?'
// or '\\', but ':' is part of it.
TEST(XmlDocument, MatchesNamesByTheirOwnEndCharacters) {
  struct Case {
    const char* text;
    const char* search;
    bool found;
  };
  const Case cases[] = {
      {"<r><item/></r>", "item", true},    {"<r><item/></r>", "ite", false},
      {"<r><item/></r>", "Item", false},   {"<r><item/></r>", "item attr=x", true},
      {"<r><item/></r>", "item=x", true},  {"<r><item/></r>", "item/x", true},
      {"<r><item/></r>", "item[2]", true}, {"<r><item/></r>", "item]", true},
      {"<r><item/></r>", "itemx", false},  {"<r><ab!cd/></r>", "ab", true},
      {"<r><ab=cd/></r>", "ab", true},     {"<r><ab?cd/></r>", "ab", true},
      {"<r><ab\\cd/></r>", "ab", true},    {"<r><ab:cd/></r>", "ab", false},
      {"<r><ab:cd/></r>", "ab:cd", true},
  };
  for (const auto& c : cases) {
    CXmlDocument doc;
    doc.ParseText(c.text);
    ASSERT_TRUE(doc.FindNextElement("r"));
    doc.EnterElement();
    EXPECT_EQ(doc.FindNextElement(c.search), c.found) << c.text << " / " << c.search;
  }
}

// Element text is everything between the tags as written. Node text decodes the five named
// entities and numeric references, drops comments, processing instructions and stray end tags, and
// unwraps CDATA without decoding it. Unknown or malformed references stay as written, and
// whitespace-only runs between markup are dropped.
TEST(XmlDocument, ElementTextIsRawAndNodeTextIsDecoded) {
  struct Case {
    const char* content;
    const char* node;
  };
  const Case cases[] = {
      {"a &amp; b", "a & b"},
      {"&lt;&gt;&apos;&quot;&amp;", "<>'\"&"},
      {"&#65;&#x41;", "AA"},
      {"&#0;&#300;&#x;&#;", "&#0;&#300;&#x;&#;"},
      {"&foo;&AMP;&amp", "&foo;&AMP;&amp"},
      {"&#65abc;", "A"},
      {"&#1234567;&#12345678;", "&#1234567;&#12345678;"},
      {"&#128;&#233;", "\xE2\x82\xAC\xC3\xA9"},
      {"&#", "&#"},
      {"&#6", "&#6"},
      {"&", "&"},
      {"<![CDATA[<x>&amp;]]> tail &amp;", "<x>&amp; tail &"},
      {"  <!-- c --> x <?p?>  ", " x "},
      {"<![CDATA[a]]>\n  <![CDATA[b]]>", "ab"},
      {"x</stray>y", "xy"},
  };
  for (const auto& c : cases) {
    CXmlDocument doc;
    // Wrapping the content in <t> makes the whole content the element's text.
    const std::string text = std::string("<t>") + c.content + "</t>";
    doc.ParseText(text);
    ASSERT_TRUE(doc.FindNextElement("t")) << text;
    EXPECT_EQ(doc.GetElementText(), c.content);
    EXPECT_EQ(doc.GetNodeText(), c.node) << text;
  }
}

// Element text includes child markup, but node text is empty once the element has a child. A
// self-closing element has neither.
TEST(XmlDocument, NodeTextIsEmptyForElementsWithChildrenOrWithoutEndTag) {
  CXmlDocument doc;
  doc.ParseText("<r><p>text<c/></p><e x='1'/></r>");
  doc.FindNextElement("r");
  doc.EnterElement();
  ASSERT_TRUE(doc.FindNextElement("p"));
  EXPECT_EQ(doc.GetElementText(), "text<c/>");
  EXPECT_EQ(doc.GetNodeText(), "");
  ASSERT_TRUE(doc.FindNextElement("e"));
  EXPECT_EQ(doc.GetElementText(), "");
  EXPECT_EQ(doc.GetNodeText(), "");
}

// Quoted values are decoded and may contain '>' or the other quote. Unquoted values end at
// whitespace. A name without a value reads as itself, and spaces around '=' are allowed. Names are
// case-sensitive, and a missing name reads as empty.
TEST(XmlDocument, ReadsAttributes) {
  CXmlDocument doc;
  doc.ParseText(
      "<e v=\"&lt;&#65;&quot;\" w=plain q='a \"b\" >c' flag s = \"spaced\" e=\"\">text</e>");
  ASSERT_TRUE(doc.FindNextElement("e"));
  EXPECT_EQ(doc.GetAttribute("v"), "<A\"");
  EXPECT_EQ(doc.GetAttribute("w"), "plain");
  EXPECT_EQ(doc.GetAttribute("q"), "a \"b\" >c");
  EXPECT_EQ(doc.GetAttribute("flag"), "flag");
  EXPECT_EQ(doc.GetAttribute("s"), "spaced");
  EXPECT_EQ(doc.GetAttribute("e"), "");
  EXPECT_EQ(doc.GetAttribute("V"), "");
  EXPECT_EQ(doc.GetAttribute("missing"), "");
  // The quoted ">" did not end the tag.
  EXPECT_EQ(doc.GetElementText(), "text");
}

// An unquoted value takes the '/', so "<a v=x/>" is an open start tag. "<b/>" therefore nests
// inside it, and "</r>" at '/' offset 16 meets a.
TEST(XmlDocument, SlashAfterAnUnquotedValueDoesNotCloseTheElement) {
  CXmlDocument doc;
  EXPECT_FALSE(doc.ParseText("<r><a v=x/><b/></r>"));
  EXPECT_EQ(doc.GetResultText(),
            "End tag 'r' at offset 16 does not match start tag 'a' at offset 3");
  doc.FindNextElement("r");
  doc.EnterElement();
  ASSERT_TRUE(doc.FindNextElement("a"));
  EXPECT_EQ(doc.GetAttribute("v"), "x/");
  // b was a child of the open a and moved up when a was not ended.
  ASSERT_TRUE(doc.FindNextElement("b"));

  // "/>" closes an empty element after a name, whitespace, a line break or a quoted value.
  for (const char* empty : {"<a/>", "<a />", "<a v=\"x\"/>", "<a v='x'/>", "<a\n/>"}) {
    CXmlDocument d;
    EXPECT_TRUE(d.ParseText(empty)) << empty << d.GetResultText();
  }
}

// The unmatched "</A>" closes A, and the unended B keeps only its start tag. C and D, which nested
// inside B, become A's children, while A's raw text stays as written.
TEST(XmlDocument, MismatchedEndTagMovesChildrenUp) {
  CXmlDocument doc;
  doc.ParseText("<A><B><C>c</C><D/></A>");
  EXPECT_EQ(doc.GetResultText(),
            "End tag 'A' at offset 19 does not match start tag 'B' at offset 3");
  ASSERT_TRUE(doc.FindNextElement("A"));
  EXPECT_EQ(doc.GetElementText(), "<B><C>c</C><D/>");
  doc.EnterElement();
  ASSERT_TRUE(doc.FindNextElement("B"));
  EXPECT_EQ(doc.GetElementText(), "");
  // B has no children, so either entering or the search fails.
  EXPECT_FALSE(doc.EnterElement() && doc.FindNextElement());
  doc.LeaveElement();
  doc.LeaveElement();
  EXPECT_EQ(Dump(doc), "[<B><C>c</C><D/>|]{[|]{}[c|]{}[|]{}}");
}

// The message names the innermost unended element. Unended a and b get empty text and no children,
// leaving three top-level entries.
TEST(XmlDocument, ElementsNeverEndedKeepOnlyTheirStartTag) {
  CXmlDocument doc;
  doc.ParseText("<a><b k='1'><c>x</c>");
  EXPECT_EQ(doc.GetResultText(), "Element 'b' at offset 3 not ended");
  EXPECT_EQ(Dump(doc), "[|]{}[|1]{}[x|]{}");
}

// The doctype's closing "]>" is found only after its nested declarations, comment and processing
// instruction, so the '>' characters inside them do not end it.
TEST(XmlDocument, DoctypeEndsAfterItsNestedItems) {
  CXmlDocument doc;
  EXPECT_TRUE(
      doc.ParseText("<?xml version=\"1.0\"?><!DOCTYPE r [<!ELEMENT r ANY><!-- > --><?p > ?>"
                    "<!DOCTYPE x [<!ENTITY y \"z\">]>]><r>1</r>"))
      << doc.GetResultText();
  ASSERT_TRUE(doc.FindNextElement("r"));
  EXPECT_EQ(doc.GetElementText(), "1");
}

// Each "<a>" is three bytes, so the innermost one starts at 3 * (depth - 1) = 599997, and the
// first stray "</b>" at 3 * depth.
TEST(XmlDocument, HostileTextsDoNotExhaustTheReader) {
  const size_t depth = 200000;
  std::string nested;
  for (size_t i = 0; i < depth; ++i) nested += "<a>";
  CXmlDocument doc;
  doc.ParseText(nested);
  EXPECT_EQ(doc.GetResultText(),
            "Element 'a' at offset " + std::to_string(3 * (depth - 1)) + " not ended");

  std::string stray = nested;
  for (size_t i = 0; i < depth; ++i) stray += "</b>";
  doc.ParseText(stray);
  EXPECT_EQ(doc.GetResultText(),
            "No start tag for end tag 'b' at offset " + std::to_string(3 * depth));

  std::string doctypes;
  for (size_t i = 0; i < depth; ++i) doctypes += "<!DOCTYPE [";
  doc.ParseText(doctypes);
  EXPECT_EQ(doc.GetResultText(), "Doctype at offset 0 unterminated");
  // Each "<!DOCTYPE [" is now closed by a "]>". The same balanced run is accepted before and after
  // the root.
  for (size_t i = 0; i < depth; ++i) doctypes += "]>";
  EXPECT_TRUE(doc.ParseText(doctypes + "<r/>" + doctypes));
  EXPECT_EQ(doc.GetResultText(), "");
  EXPECT_TRUE(doc.FindNextElement("r"));
}

// A new element is inserted at the start of the next sibling's tag, after the existing whitespace,
// and followed by "\r\n". Content escapes '<' and '&' but not quotes, and the new element becomes
// current.
TEST(XmlDocument, AppendsElementsInPlace) {
  CXmlDocument doc;
  doc.ParseText("<r k='r'>\r\n  <a k='1'>x</a>\r\n  <b/>\r\n  <e></e>\r\n</r>\r\n");
  doc.FindNextElement("r");
  doc.EnterElement();
  doc.FindNextElement("a");
  // After a, over the line break, before the next sibling.
  ASSERT_TRUE(doc.AppendElement("n", "1 < 2 & \"q\""));
  EXPECT_EQ(doc.GetElementText(), "1 &lt; 2 &amp; \"q\"");
  EXPECT_EQ(doc.GetNodeText(), "1 < 2 & \"q\"");
  // The elements after the insertion moved with it.
  ASSERT_TRUE(doc.FindNextElement("b"));
  // The value is written double-quoted, with '"', ''' and '<' escaped.
  ASSERT_TRUE(doc.SetAttribute("k", "v\"'<"));
  // An empty element gets content and an end tag.
  ASSERT_TRUE(doc.EnterElement());
  // The appended element becomes current, so the next SetAttribute applies to c and d is placed
  // after c.
  ASSERT_TRUE(doc.AppendElement("c"));
  ASSERT_TRUE(doc.SetAttribute("k", "c"));
  ASSERT_TRUE(doc.AppendElement("d"));
  doc.LeaveElement();
  // A parent without any content gets a line break first.
  ASSERT_TRUE(doc.FindNextElement("e"));
  doc.EnterElement();
  ASSERT_TRUE(doc.AppendElement("f"));
  doc.LeaveElement();
  doc.LeaveElement();
  doc.ResetSearch();
  // At the top level without a current element: at the end of the text.
  ASSERT_TRUE(doc.AppendElement("z"));

  const std::string expected =
      "<r k='r'>\r\n  <a k='1'>x</a>\r\n  <n>1 &lt; 2 &amp; \"q\"</n>\r\n"
      "<b k=\"v&quot;&apos;&lt;\">\r\n<c k=\"c\"/>\r\n<d/>\r\n</b>\r\n"
      "  <e>\r\n<f/>\r\n</e>\r\n</r>\r\n<z/>\r\n";
  EXPECT_EQ(doc.GetText(), expected);

  // The edited table describes the text exactly as a fresh parse does.
  CXmlDocument fresh;
  // Matching Dumps show that the offsets in the edited table were shifted for every insertion.
  fresh.ParseText(expected);
  const std::string edited = Dump(doc);
  EXPECT_EQ(edited, Dump(fresh));
  // Confirms that c's attribute, set after it was appended, is in the table.
  EXPECT_NE(edited.find("[|c]"), std::string::npos);
}

// A replaced value becomes double-quoted in place while the other attributes keep their quoting. A
// new attribute goes after the last one, before " />" or a line break. The unchanged "after"
// element checks that later offsets still read right.
TEST(XmlDocument, SetsAttributes) {
  struct Case {
    const char* tag;
    const char* name;
    const char* value;
    const char* result;
  };
  const Case cases[] = {
      {"<a v='old' w=u>t</a>", "v", "n", "<a v=\"n\" w=u>t</a>"},
      {"<a v='old' w=u>t</a>", "w", "z", "<a v='old' w=\"z\">t</a>"},
      {"<a v='old' w=u>t</a>", "x", "1", "<a v='old' w=u x=\"1\">t</a>"},
      {"<a flag>t</a>", "flag", "1", "<a flag=\"1\">t</a>"},
      {"<a>t</a>", "x", "a&b", "<a x=\"a&amp;b\">t</a>"},
      {"<a />", "x", "1", "<a x=\"1\" />"},
      {"<a\r\n  v=\"1\"\r\n/>", "w", "2", "<a\r\n  v=\"1\" w=\"2\"\r\n/>"},
  };
  for (const auto& c : cases) {
    CXmlDocument doc;
    doc.ParseText(std::string("<r>") + c.tag + "<after k='z'/></r>");
    doc.FindNextElement("r");
    doc.EnterElement();
    doc.FindNextElement("a");
    ASSERT_TRUE(doc.SetAttribute(c.name, c.value));
    EXPECT_EQ(doc.GetText(), std::string("<r>") + c.result + "<after k='z'/></r>") << c.tag;
    EXPECT_EQ(doc.GetAttribute(c.name), c.value);
    ASSERT_TRUE(doc.FindNextElement("after"));
    EXPECT_EQ(doc.GetAttribute("k"), "z");
  }
  CXmlDocument doc;
  doc.ParseText("<r/>");
  // No element is current here, so there is nothing to set an attribute on.
  EXPECT_FALSE(doc.SetAttribute("x", "1"));
}

// A tag that the attribute reader takes apart otherwise than it was written
// (an "=" without a value, a quote in the tag's name), or a name that is no
// attribute name: an attribute that would not read back is refused and the
// text stays as it was; one that reads back is set.
TEST(XmlDocument, RefusesAnAttributeItCouldNotReadBack) {
  const struct {
    const char* fixture;
    const char* element;
    const char* name;
    const char* result;  // null: refused
  } cases[] = {
      {"attribute-without-value.xml", "a", "k", nullptr},
      {"attribute-without-value.xml", "a", "x", "<r><a x=\"1\">t</a></r>"},
      {"quote-in-tag-name.xml", "R\"", "k", nullptr},
      {"quote-in-tag-name.xml", "R\"", "o", "<R\" o=\"1\"/>"},
  };
  for (const auto& c : cases) {
    const std::string text =
        ReadFileText(std::string(TORVANE_FIXTURES_DIR) + "/updater/" + c.fixture);
    CXmlDocument doc;
    doc.ParseText(text);
    // Elements named from 'a' sit inside the root r; the other fixture's element is itself the
    // root.
    if (c.element[0] == 'a') {
      ASSERT_TRUE(doc.FindNextElement("r"));
      ASSERT_TRUE(doc.EnterElement());
    }
    ASSERT_TRUE(doc.FindNextElement(c.element)) << c.fixture;
    // A refused edit must leave the text byte-for-byte as it was.
    EXPECT_EQ(c.result != nullptr, doc.SetAttribute(c.name, "1")) << c.fixture << " " << c.name;
    EXPECT_EQ(c.result ? c.result : text, doc.GetText());
    if (c.result) EXPECT_EQ("1", doc.GetAttribute(c.name));
  }
  CXmlDocument doc;
  doc.ParseText("<r><a v='1'/></r>");
  doc.FindNextElement("r");
  doc.EnterElement();
  doc.FindNextElement("a");
  // Names containing whitespace, '=', '>', a quote, '<' or '&' are refused, and the text stays
  // unchanged.
  for (const char* name : {"b c", "b=", "b>", "b\"", "b'", "b<", "b&"})
    EXPECT_FALSE(doc.SetAttribute(name, "1")) << name;
  EXPECT_EQ("<r><a v='1'/></r>", doc.GetText());
}

TEST(XmlDocument, TheEndOfAnEmptyTagIsNoPartOfAValue) {
  // A value left empty before "/>", or a quote left open up to it: the "/"
  // ends the tag, so it is in no value, and giving the element content
  // changes no value either. The first is the text the xml harness once
  // found.
  const std::string kept =
      ReadFileText(TORVANE_FIXTURES_DIR "/fuzz/xml/equals-before-empty-tag-end.xml");
  // Pins the fixture's exact bytes so the case cannot silently change.
  ASSERT_EQ(kept, "<JR\t o=\n/>");
  for (const std::string& text : {kept, std::string("<a o= />"), std::string("<a\" o=\"/>")}) {
    SCOPED_TRACE(text);
    CXmlDocument doc;
    ASSERT_TRUE(doc.ParseText(text));
    ASSERT_TRUE(doc.FindNextElement());
    EXPECT_EQ(doc.GetAttribute("o"), "");
    ASSERT_TRUE(doc.EnterElement());
    // Appending turns the empty tag into a start and end tag, and 'o' must still read empty both
    // here and after a fresh parse.
    ASSERT_TRUE(doc.AppendElement("c"));
    ASSERT_TRUE(doc.LeaveElement());
    EXPECT_EQ(doc.GetAttribute("o"), "") << doc.GetText();
    CXmlDocument fresh;
    EXPECT_TRUE(fresh.ParseText(doc.GetText())) << doc.GetText();
    ASSERT_TRUE(fresh.FindNextElement());
    EXPECT_EQ(fresh.GetAttribute("o"), "") << doc.GetText();
    ASSERT_TRUE(fresh.EnterElement());
    EXPECT_TRUE(fresh.FindNextElement("c")) << doc.GetText();
  }
}

TEST(XmlDocument, WritesTheTextUnchanged) {
  const TempFolder temp;
  const auto dir = temp.Path();
  const auto path = dir / "out.xml";
  {
    // The existing file is longer than the new text, so stale trailing bytes would show up in the
    // comparison.
    std::ofstream old(path);
    old << "previous content that is longer";
  }
  CXmlDocument doc;
  const std::string text = "<a>\xC3\xA9</a>\r\n";
  doc.ParseText(text);
  ASSERT_TRUE(doc.WriteToFile(path));
  // On success the result text reports the byte count written, and afterwards no "out.xml.tmp" may
  // remain beside the file.
  EXPECT_EQ(doc.GetResultText(), std::to_string(text.size()) + " bytes");
  EXPECT_EQ(ReadFileText(path.string()), text);
  EXPECT_FALSE(std::filesystem::exists(dir / "out.xml.tmp"));

  // A missing folder makes the write fail with a non-empty result, and the document's text is
  // unchanged.
  EXPECT_FALSE(doc.WriteToFile(dir / "missing" / "out.xml"));
  EXPECT_NE(doc.GetResultText(), "");
  EXPECT_EQ(doc.GetText(), text);
}
