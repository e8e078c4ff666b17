// One timer tick of 50 open node editors against the same editors' repaint with unchanged data,
// in the same run (median of paired rounds, thread CPU time; target at most 1.3), and the
// allocations of the network's audio callbacks while the editors tick between the blocks
// (target 0). The editors sit in their node boxes, as the graph shows them, at their sizes.
//
// Usage: bench_node_editor_ticks [rounds, default 15]

#include "bench/BenchArguments.h"
#include "components/node_graph/DefaultParameterNodeComponent.h"
#include "components/node_graph/ContainerComponent.h"
#include "components/node_graph/NodeGraphRegistration.h"
#include "node_network/tests/TestNodeFamily.h"
#include "test_support/quor_test/AllocationCounter.h"

#include "bench/BenchReport.h"
#include "bench/PairedRatio.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace
{
using namespace nodeflow;
using testfamily::makeNetworkTree;
using testfamily::makeNodeTree;

// Editors of every kind: curves, data editors, envelope displays, faders, pads and dials.
const char* const editorPaths[] = { "envelope.ahdsr", "envelope.simple_ar", "control.bipolar", "control.minmax", "control.intensity",
                                    "control.pma", "control.blend", "control.xfader", "control.xy", "fx.bitcrush",
                                    "math.map", "core.table", "dynamics.updown_comp", "control.logic_op", "core.peak",
                                    "fx.phase_delay", "control.smoothed_parameter", "control.converter", "fx.reverb", "control.midi" };

constexpr int numEditors = 50;
} // namespace

int main (int argc, char** argv)
{
    const quor::bench::BenchArguments arguments (argc, argv);
    juce::ScopedJuceInitialiser_GUI gui;
    const int rounds = arguments.wholeNumber (1, 15, 1);
    registerNodeGraphComponents();

    juce::Array<juce::ValueTree> nodes;
    for (int i = 0; i < numEditors; ++i)
        nodes.add (makeNodeTree (editorPaths[(size_t) i % std::size (editorPaths)], "n" + juce::String (i)));

    testfamily::Holder holder;
    DspNetwork::Ptr network = new DspNetwork (holder, makeNetworkTree ("net", { makeNodeTree ("container.chain", "c", nodes) }), false);

    std::vector<std::unique_ptr<DefaultParameterNodeComponent>> boxes;
    std::vector<juce::Component*> editors;
    std::vector<juce::Image> images;

    for (int i = 0; i < numEditors; ++i)
        if (auto* n = network->getNodeWithId ("n" + juce::String (i)))
        {
            auto box = std::make_unique<DefaultParameterNodeComponent> (n);
            const auto size = ContainerComponent::getBoxSize (*n);
            box->setSize (size.x, size.y);

            if (auto* e = box->getExtraComponent())
            {
                editors.push_back (e);
                images.emplace_back (juce::Image::ARGB, juce::jmax (1, e->getWidth()), juce::jmax (1, e->getHeight()), true);
            }

            boxes.push_back (std::move (box));
        }

    if ((int) editors.size() != numEditors)
    {
        std::printf ("only %d of %d nodes show an editor\n", (int) editors.size(), numEditors);
        return 1;
    }

    const auto tick = [&] {
        for (auto* e : editors)
            if (auto* t = dynamic_cast<quor::PooledUIUpdater::SimpleTimer*> (e))
                t->timerCallback();
    };

    const auto repaintAll = [&] {
        for (size_t i = 0; i < editors.size(); ++i)
        {
            juce::Graphics g (images[i]);
            editors[i]->paintEntireComponent (g, false);
        }
    };

    tick(); // the first tick takes the data; the measured ones see it unchanged
    const auto ratio = quor::bench::medianPairedRatio (rounds, repaintAll, tick);
    quor::bench::reportRatio ("one tick of 50 editors / their repaint", ratio, 1.3);

    // The audio side: blocks of the network with the editors ticking between them.
    constexpr int blockSize = 256;
    network->setNumChannels (2);
    network->prepareToPlay (44100.0, blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    int allocations = 0;

    for (int b = 0; b < 200; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (c, i, std::sin ((float) (b * blockSize + i) * 0.01f) * 0.5f);

        tick();
        quor::test::ScopedAllocationCounter counter;
        float* channels[] = { block.getWritePointer (0), block.getWritePointer (1) };
        network->process (channels, 2, blockSize);
        allocations += b > 0 ? counter.getNumAllocations() : 0; // the first block may set up lazily
    }

    std::printf ("allocations on the audio side over 199 blocks with ticking editors: %d (target 0)\n", allocations);
    return 0;
}
