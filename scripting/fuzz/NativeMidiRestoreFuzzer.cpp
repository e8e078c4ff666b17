// libFuzzer entry for the restore of the built-in MIDI processors: the bytes are read as a
// binary value tree and restored into each of the eight (module tree, onInit again, the saved
// control values, onControl for every control), which is then saved again. Anything but a
// clean restore or a reported refusal is a finding.
//
// Build with clang (configure with CXX=clang++ and -DQUOR_BUILD_FUZZERS=ON) and run:
//   ./quor-native-midi-fuzzer -max_total_time=300 /tmp/fuzz-inputs

#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "scripting/native_midi/HardcodedScriptFactoryType.h"
#include "scripting/native_midi/NativeMidiTypes.h"
#include "scripting/processors/ScriptingTypes.h"
#include "tools/valuetree/BoundedValueTreeReader.h"
#include "tools/fuzz/FuzzTimeout.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace quor;

    // Made once and never destroyed: the process ends in libFuzzer's exit handlers.
    static auto* juceRuntime = new juce::ScopedJuceInitialiser_GUI();
    static auto& mc = [] () -> MainController& {
        registerScriptingTypes();
        return *new MainController();
    }();
    juce::ignoreUnused (juceRuntime);

    juce::ValueTree tree;

    if (BoundedValueTreeReader::read (data, size, tree).failed())
        return 0;

    HardcodedScriptFactoryType factory (mc.getMainSynthChain());

    for (int i = native_midi::firstTypeIndex; i < native_midi::firstTypeIndex + native_midi::numTypes; ++i)
    {
        std::unique_ptr<Processor> p (factory.createProcessor (i, "Fuzzed"));

        if (p == nullptr)
            continue;

        p->loadFromValueTree (tree);
        p->saveToValueTree();
    }

    return 0;
}
