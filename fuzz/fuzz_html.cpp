// The HTML subset of the updater's text control: CHtmlColor on the first
// line, then the whole text through the entity markers, the tokenizer and a
// layout on a fixed-width measurer, once with a canvas and once without. The
// two layouts must agree on their links, and a hit test on each link's own
// rectangle must find a link.
#include "FuzzSupport.h"
#include "ui/HtmlColor.h"
#include "ui/HtmlLayout.h"

namespace {

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// Every character 7 pixels wide (bold 8), lines as high as the font.
class FixedMeasurer final : public IHtmlMeasurer {
 public:
  SHtmlTextSize Measure(const SHtmlFont& font, std::string_view text) override {
    const int height = font.height < 0 ? -font.height : font.height;
    return {static_cast<int>(text.size()) * (font.bold ? 8 : 7), height};
  }
  int GetAscent(const SHtmlFont& font) override {
    return (font.height < 0 ? -font.height : font.height) * 3 / 4;
  }
  int GetDescent(const SHtmlFont& font) override {
    return (font.height < 0 ? -font.height : font.height) / 4;
  }
};

class CountingCanvas final : public IHtmlCanvas {
 public:
  void DrawText(const SHtmlFont&, ColorRef, int, int, std::string_view text) override {
    m_bytes += text.size();
  }
  void FillRect(ColorRef, int, int, int width, int height) override {
    if (width < 0 || height < 0) Finding("a negative rectangle was filled");
  }
  size_t m_bytes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::AsText(data, size);
  (void)CHtmlColor::Parse(text.substr(0, text.find('\n')));

  const std::string marked = MarkHtmlEntities(text);
  (void)UnmarkHtmlEntities(marked);
  for (const SHtmlToken& token : TokenizeHtml(marked)) (void)UnmarkHtmlEntities(token.text);

  const SHtmlFont base{"Verdana", -13};
  FixedMeasurer measurer;
  CountingCanvas canvas;
  CHtmlLayout drawn(measurer, &canvas);
  drawn.Paint(text, base, 0, 320, 200);
  CHtmlLayout measured(measurer, nullptr);
  measured.Paint(text, base, 0, 320, 200);

  if (drawn.GetLinks().size() != measured.GetLinks().size())
    Finding("drawing and measuring found different links");
  for (size_t i = 0; i < drawn.GetLinks().size(); ++i) {
    const SHtmlLink& link = drawn.GetLinks()[i];
    if (!(link.rect == measured.GetLinks()[i].rect) || link.target != measured.GetLinks()[i].target)
      Finding("drawing and measuring placed a link apart");
    if (link.rect.right > link.rect.left && link.rect.bottom > link.rect.top &&
        drawn.FindLink(link.rect.left, link.rect.top) == nullptr)
      Finding("a link's own rectangle does not find a link");
  }
  return 0;
}
