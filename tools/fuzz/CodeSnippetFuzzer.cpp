// libFuzzer entry for the code editor's snippet files and the readers of editor text.
//
// Every input is read as a snippet file (UTF-8 check, bounded JSON, snippet objects with their
// "$" markers); every token's ranges must lie inside its inserted text. The input is then
// taken as document text: its words are collected and the brace, markdown and XML fold
// builders run over it. A crash, a sanitizer report, a range outside its text or a hang is a
// finding.
//
//   ./quor-snippet-fuzzer -timeout=5 -max_total_time=600 -max_len=65536 /tmp/snippet-fuzz tools/fuzz/seeds/snippets

#include "tools/code_editor/CodeSnippetProvider.h"
#include "tools/code_editor/FoldRangeBuilders.h"
#include "tools/code_editor/SimpleDocumentTokenProvider.h"
#include "tools/text/Utf8.h"
#include "tools/fuzz/FuzzTimeout.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    int reports = 0;
    mcl::CodeSnippetProvider provider ("JavaScript", {}, [&] (const juce::String&) { ++reports; });
    mcl::TokenCollection::List tokens;
    provider.addTokensFromData ("fuzz.json", data, size, tokens);

    for (auto* t : tokens)
    {
        const auto length = t->getInsertText ({}).length();

        for (auto r : t->getParameterRanges ({}))
            if (r.getStart() < 0 || r.getEnd() > length || r.getEnd() < r.getStart())
                __builtin_trap();
    }

    if (! quor::utf8::isValid (data, size))
    {
        // Refused whole, with a report and no token.
        if (reports != 1 || ! tokens.isEmpty())
            __builtin_trap();

        return 0;
    }

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    mcl::TokenCollection::List words;
    mcl::SimpleDocumentTokenProvider::addWordTokens (text, words);

    juce::CodeDocument doc;
    doc.replaceAllContent (text);
    juce::ignoreUnused (mcl::FoldRangeBuilders::createDefaultFoldRanges (doc, false),
                        mcl::FoldRangeBuilders::createDefaultFoldRanges (doc, true),
                        mcl::FoldRangeBuilders::createMarkdownFoldRanges (doc),
                        mcl::FoldRangeBuilders::createXmlFoldRanges (doc));
    return 0;
}
