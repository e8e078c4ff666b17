// libFuzzer entry for the markdown parser, the element texts, the HTML writer and the
// headline scan of the documentation database (whenever the scan takes a page, its front
// matter and headlines must be the parse's).
//
// Any outcome but a parsed page (with an OK or failed result) is a finding: a crash, a
// sanitizer report, a hang (every input has 5 seconds, tools/fuzz/FuzzTimeout.h). Build with clang (CXX=clang++, -DQUOR_BUILD_FUZZERS=ON) and run
//   ./quor-markdown-fuzzer -timeout=5 -max_total_time=600 -max_len=4096 /tmp/md-fuzz tools/tests/markdown_corpus

#include "tools/markdown/Markdown2HtmlConverter.h"
#include "tools/markdown/MarkdownElement.h"
#include "tools/markdown/MarkdownTextElements.h"
#include "tools/text/Utf8.h"
#include "tools/fuzz/FuzzTimeout.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace quor;

    // A zero byte would end the juce::String early; the page is the bytes before it.
    const auto* chars = reinterpret_cast<const char*> (data);
    const auto* zero = static_cast<const char*> (std::memchr (chars, 0, size));
    const auto length = zero != nullptr ? (size_t) (zero - chars) : size;
    const auto text = juce::String::fromUTF8 (chars, (int) length);

    Markdown2HtmlConverter converter (nullptr, {});
    converter.setNewText (text);

    // Bytes that are not strict UTF-8 (overlong forms, surrogates, cut sequences) must be
    // refused whole, with their offset, and must not be read.
    if (! quor::utf8::isValid (chars, length))
    {
        const auto result = converter.getParseResult();

        if (! result.failed() || ! result.getErrorMessage().contains ("invalid UTF-8 at byte ")
            || ! converter.getElements().isEmpty())
            __builtin_trap();

        return 0;
    }
    MarkdownFrontMatter scannedFrontMatter;
    std::vector<MarkdownParser::HeadlineSummary> scanned;

    if (MarkdownParser::scanHeadlines (converter.getCurrentText(), scannedFrontMatter, scanned))
    {
        std::vector<MarkdownParser::HeadlineSummary> parsed;

        for (auto* e : converter.getElements())
            if (auto* h = dynamic_cast<MarkdownParser::Headline*> (e))
                parsed.push_back ({ h->getLevel(), h->getPlainText(), h->getAnchorURL() });

        const auto& a = scannedFrontMatter.getEntries();
        const auto& b = converter.getFrontMatter().getEntries();
        bool same = parsed.size() == scanned.size() && a.size() == b.size();

        for (size_t i = 0; same && i < parsed.size(); ++i)
            same = parsed[i].level == scanned[i].level && parsed[i].text == scanned[i].text
                   && parsed[i].anchor == scanned[i].anchor;

        for (int i = 0; same && i < a.size(); ++i)
            same = a[i].key == b[i].key && a[i].values == b[i].values;

        if (! same)
            __builtin_trap();
    }

    converter.generateHtml();

    for (auto* e : converter.getElements())
    {
        e->getPlainText();
        e->resolveLinksForExport();
    }

    converter.collectImageLinks();
    return 0;
}
