// A language file through CLanguage::Load (its header, version check and
// texts) with CLanguage::ReadTextFile and the text encodings; the singleton
// is reset after every input.
#include "FoundationSupport.h"
#include "foundation/Language.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InstallFoundationHandlers();
  const std::string path = fuzz::ScratchFile("language.xml", data, size);
  (void)CLanguage::ReadTextFile(path, 1252);
  (void)CLanguage::ReadTextFile(path, 1251);
  CLanguage& language = CLanguage::GetInstance();
  if (language.Load(path, "fuzz", true)) {
    (void)language.GetName();
    (void)language.GetTranslator();
    (void)language.GetVersion();
    for (int number = 0; number < 400; ++number) (void)language.GetText(number);
  }
  language.Reset();
  return 0;
}
