// libFuzzer entry for the module-tree readers: the bytes are read as a binary module tree
// and restored into a small tree of test modules, and read as the text form and imported
// into a module; the tree is also restored as a master effect (routing matrix) that then
// renders a block. Anything but a clean restore or a refusal (a crash, a sanitizer report, a
// hang) is a finding.
//
// Build with clang (configure with CXX=clang++ and -DQUOR_BUILD_FUZZERS=ON) and run:
//   ./quor-module-tree-fuzzer -max_total_time=600 -max_len=4096 /tmp/fuzz-inputs

#include "core/processors/ModuleTree.h"
#include "core/tests/EffectTestProcessors.h"
#include "tools/valuetree/BoundedValueTreeReader.h"
#include "tools/fuzz/FuzzTimeout.h"
#include "tools/text/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace quor;

    // Made once and never destroyed: the process ends in libFuzzer's exit handlers.
    static auto* juceRuntime = new juce::ScopedJuceInitialiser_GUI();
    static auto& mc = [] () -> MainController& {
        auto* m = new MainController();
        m->setBeingDeleted(); // no message loop here: removed children are deleted at once
        return *m;
    }();
    juce::ignoreUnused (juceRuntime);

    test::TestContainer root (&mc, "Master Chain");
    tree_services::setRootProcessor (mc, &root);
    root.getHandler()->add (new test::TestGain (&mc, "Gain1"), nullptr);

    if (juce::ValueTree tree; BoundedValueTreeReader::read (data, size, tree).wasOk())
    {
        root.loadFromValueTree (tree);

        // The same tree as a master effect's state, its "RoutingMatrix" child included.
        test::InvertFx fx (&mc, "Fx");
        fx.loadFromValueTree (tree);
        fx.getMatrix().loadFromValueTree (tree);
        juce::AudioBuffer<float> block (16, 32);
        block.clear();
        fx.processWholeBuffer (block);
    }

    if (quor::utf8::isValid (data, size))
    {
        const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
        test::TestGain target (&mc, "Target");
        module_tree::importStateFromBase64 (target, text);
        module_tree::importStateFromBase64 (root, text);
    }

    tree_services::setRootProcessor (mc, nullptr);
    return 0;
}
