// libFuzzer entry for the code editor's CSS highlighting tokeniser.
//
// Every input is tokenised to its end; a call that neither consumes a character nor reaches
// the end (an endless highlighting loop in the editor), a crash or a sanitizer report is a
// finding. Build with clang (CXX=clang++, -DQUOR_BUILD_FUZZERS=ON) and run e.g.
//   ./quor-css-tokeniser-fuzzer -timeout=5 -max_total_time=300 -max_len=4096 /tmp/css-fuzz-inputs

#include "tools/simple_css/LanguageManager.h"
#include "tools/text/Utf8.h"
#include "tools/fuzz/FuzzTimeout.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Style sheets are UTF-8 text of bounded size; JUCE's character walk (CodeDocument) is only
    // safe on strict UTF-8.
    if (size > 65536 || ! quor::utf8::isValid (data, size))
        return 0;

    juce::CodeDocument doc;
    doc.replaceAllContent (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size));

    juce::CodeDocument::Iterator it (doc);
    quor::simple_css::LanguageManager::Tokeniser tokeniser;

    for (int calls = 0; ! it.isEOF(); ++calls)
    {
        const auto before = it.getPosition();
        const auto category = tokeniser.readNextToken (it);

        if ((it.getPosition() == before && ! it.isEOF()) || category < 0 || category > 12 || calls > (int) size + 2)
            __builtin_trap();
    }

    return 0;
}
