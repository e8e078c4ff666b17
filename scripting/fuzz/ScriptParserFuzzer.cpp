// libFuzzer entry for the script tokeniser, pre-pass and parsers.
//
// Every input is parsed, then run with the engine's own deadline (a short one), so loops
// and recursions end with "Execution timed out" or "Stack overflow" like any script's.
// Any outcome but a clean result or one of the engine's own error kinds (a crash, a
// sanitizer report, a hang) is a finding.
//
// Build with clang (configure with CXX=clang++ and -DQUOR_BUILD_FUZZERS=ON) and run with a
// scratch folder first (libFuzzer writes new inputs there) and the script corpus as seeds:
//   ./quor-script-fuzzer -max_total_time=600 -max_len=1024 -detect_leaks=0 /tmp/fuzz-inputs scripting/tests/corpus
// Leak detection is off because scripts can build reference cycles (an object holding
// itself), which the engine leaves to its reference-cycle check.

#include "scripting_base/engine/ScriptParser.h"
#include "tools/text/Utf8.h"
#include "tools/fuzz/FuzzTimeout.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace quor;

    // Script text is UTF-8; juce::String requires valid UTF-8, so other bytes are not fed in.
    if (! quor::utf8::isValid (data, size))
        return 0;

    auto code = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);

    {
        QuorJavascriptEngine engine;

        try
        {
            // the reader takes its first token when it is made, so that can raise too
            ScriptRoot::ScriptParser parser (code, {});
            parser.setSpecialData (engine.getRootObject()->getSpecialData());
            parser.preparseDeclarations (code, {});
            auto block = parser.parseStatementList();
        }
        catch (const ScriptRoot::Error&) {}
        catch (const juce::String&) {}
    }

    {
        QuorJavascriptEngine engine;
        engine.maximumExecutionTime = 0.1;
        engine.execute (code, true, {});
    }

    return 0;
}
