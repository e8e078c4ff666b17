// libFuzzer entry for the restore of the script modules that carry audio: the first byte
// picks the module (script synthesiser, master effect, polyphonic effect, envelope,
// time-variant or voice-start modulator), the rest is read as a binary value tree and
// restored into it (the family base's attributes and chains, "Networks", "Script", "UIData",
// "Content"), saved again and prepared, which builds and prepares the restored networks.
// Compilation is deferred (the controller is "building modules"), so no fuzzed script ever
// runs. Anything but a clean restore or a reported refusal is a finding.
//
// Build with clang (configure with CXX=clang++ and -DQUOR_BUILD_FUZZERS=ON) and run:
//   ./quor-script-module-fuzzer -max_total_time=120 /tmp/fuzz-inputs scripting/fuzz/script_processor_seeds

#include "scripting/fuzz/ScriptRestoreFuzzController.h"
#include "scripting/processors/JavascriptEnvelopeModulator.h"
#include "scripting/processors/JavascriptMasterEffect.h"
#include "scripting/processors/JavascriptPolyphonicEffect.h"
#include "scripting/processors/JavascriptSynthesiser.h"
#include "scripting/processors/JavascriptTimeVariantModulator.h"
#include "scripting/processors/JavascriptVoiceStartModulator.h"
#include "tools/valuetree/BoundedValueTreeReader.h"
#include "tools/fuzz/FuzzTimeout.h"

#include <memory>

namespace
{
std::unique_ptr<quor::Processor> makeModule (quor::MainController& mc, int kind)
{
    using namespace quor;

    switch (kind % 6)
    {
        case 0: return std::make_unique<JavascriptSynthesiser> (&mc, "synth", 4);
        case 1: return std::make_unique<JavascriptMasterEffect> (&mc, "fx");
        case 2: return std::make_unique<JavascriptPolyphonicEffect> (&mc, "poly", 4);
        case 3: return std::make_unique<JavascriptEnvelopeModulator> (&mc, "env", 4, Modulation::GainMode);
        case 4: return std::make_unique<JavascriptTimeVariantModulator> (&mc, "tv", Modulation::PitchMode);
        default: return std::make_unique<JavascriptVoiceStartModulator> (&mc, "vs", 4, Modulation::GainMode);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace quor;

    auto& mc = fuzz::scriptRestoreController();

    if (size < 1)
        return 0;

    juce::ValueTree tree;

    if (BoundedValueTreeReader::read (data + 1, size - 1, tree).failed())
        return 0;

    auto module = makeModule (mc, data[0]);
    module->loadFromValueTree (tree);
    module->saveToValueTree();
    module->prepareToPlay (44100.0, 64);
    return 0;
}
