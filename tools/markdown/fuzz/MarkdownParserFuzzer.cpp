// libFuzzer entry for the markdown parser, the element texts and the HTML writer.
//
// Any outcome but a parsed page (with an OK or failed result) is a finding: a crash, a
// sanitizer report, a hang. Build with clang (CXX=clang++, -DQUOR_BUILD_FUZZERS=ON) and run
//   ./quor-markdown-fuzzer -max_total_time=600 -max_len=4096 /tmp/md-fuzz tools/tests/markdown_corpus

#include "tools/markdown/Markdown2HtmlConverter.h"
#include "tools/markdown/MarkdownElement.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace quor;

    // Page text is UTF-8; juce::String requires valid UTF-8, so other bytes are not fed in.
    if (! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (data), (int) size))
        return 0;

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);

    Markdown2HtmlConverter converter (nullptr, {});
    converter.setNewText (text);
    converter.generateHtml();

    for (auto* e : converter.getElements())
    {
        e->getPlainText();
        e->resolveLinksForExport();
    }

    converter.collectImageLinks();
    return 0;
}
