// libFuzzer entry for the restore of a script processor: the bytes are read as a binary
// value tree and restored into a script MIDI processor ("Script", "UIData", the older
// "ContentProperties", "Content", "{EXTERNAL_SCRIPT}" references and ".cjs" files), whose
// snippets are then joined, split and exported with their includes. Compilation is deferred
// (the controller is "building modules"), so no fuzzed script ever runs. Anything but a clean
// restore or a reported refusal is a finding.
//
// Build with clang (configure with CXX=clang++ and -DQUOR_BUILD_FUZZERS=ON) and run:
//   ./quor-script-processor-fuzzer -dict=scripting/fuzz/script_processor.dict -max_total_time=300
//       /tmp/fuzz-inputs scripting/fuzz/script_processor_seeds

#include "scripting/fuzz/ScriptRestoreFuzzController.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/ScriptStateReader.h"
#include "tools/valuetree/BoundedValueTreeReader.h"
#include "tools/fuzz/FuzzTimeout.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace quor;

    auto& mc = fuzz::scriptRestoreController ([] (MainController& m)
    {
        // One embedded file of each kind, so "{EXTERNAL_SCRIPT}" references reach both readers.
        juce::ValueTree scripts ("ExternalScripts");
        scripts.appendChild (juce::ValueTree ("Script", { { "FileName", "A.js" }, { "Content", "function onNoteOn(){}" } }), nullptr);
        scripts.appendChild (juce::ValueTree ("Script", { { "FileName", "B.cjs" },
                                                          { "Content", ScriptStateReader::encodeCompressedScript ("var b;") } }), nullptr);
        m.getScriptCompileBroadcaster().setExternallyDefinedScripts (scripts);
    });

    juce::ValueTree tree;

    if (BoundedValueTreeReader::read (data, size, tree).failed())
        return 0;

    JavascriptMidiProcessor p (&mc, "Interface");
    p.loadFromValueTree (tree);

    const auto joined = p.mergeCallbacksToScript();
    p.parseSnippetsFromString (joined);
    p.exportMergedScript();
    p.saveToValueTree();

    juce::String text;
    ScriptStateReader::decodeCompressedScript (tree["Script"].toString(), text);
    return 0;
}
