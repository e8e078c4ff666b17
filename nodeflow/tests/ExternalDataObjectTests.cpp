/*
 * Builds ExternalData views from tables, slider packs, ring buffers and audio files and checks the
 * type number, size and data pointer each one takes from its object. A view is filled when it is
 * constructed, so a later change to the object needs a new view. Other tests follow the objects
 * from a holder into a node, where one running index covers the slots of all types. The last test
 * builds views while a second thread resizes the data.
 */
#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/tests/TestDataOwner.h"
#include "nodeflow/tests/TestNodes.h"
#include "tools/complex_data/MultiChannelAudioBuffer.h"
#include "tools/complex_data/SimpleRingBuffer.h"
#include "tools/complex_data/SliderPackData.h"
#include "tools/complex_data/Table.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace sigex
{
namespace externaldataobjecttests
{

TEST (ExternalDataOfObjects, ViewsNameTheTypeAndPointAtTheValues)
{
    quor::SampleLookupTable::Ptr table (new quor::SampleLookupTable());
    quor::SliderPackData::Ptr sliders (new quor::SliderPackData());
    sliders->setNumSliders (16);
    quor::SimpleRingBuffer::Ptr ring (new quor::SimpleRingBuffer());

    const ExternalData tableView (table.get());
    EXPECT_EQ (tableView.dataType, 0);
    EXPECT_EQ (tableView.numSamples, 512);
    EXPECT_EQ (tableView.numChannels, 1);
    EXPECT_EQ (tableView.data, table->getWritePointer());
    EXPECT_EQ (tableView.obj, table.get());

    const ExternalData sliderView (sliders.get());
    EXPECT_EQ (sliderView.dataType, 1);
    EXPECT_EQ (sliderView.numSamples, 16);
    EXPECT_EQ (sliderView.numChannels, 1);
    // The pack has a single channel, so asking for channel 3 falls back to that one instead of
    // reading past it.
    EXPECT_EQ (sliderView.getChannelBlock (3).data, sliders->getCachedData());

    const ExternalData ringView (ring.get());
    EXPECT_EQ (ringView.dataType, 4);
    EXPECT_EQ (ringView.numChannels, ring->getReadBuffer().getNumChannels());
    EXPECT_EQ (ringView.numSamples, ring->getReadBuffer().getNumSamples());

    // 5 is the number for no data; a null object gives this type and an empty view.
    EXPECT_EQ (ExternalData::getDataTypeOf (nullptr), 5);
    EXPECT_TRUE (ExternalData (nullptr).isEmpty());
}

TEST (ExternalDataOfObjects, AudioFileViewsCoverThePlaybackRegion)
{
    quor::MultiChannelAudioBuffer::Ptr audio (new quor::MultiChannelAudioBuffer());
    juce::AudioBuffer<float> stereo (2, 1000);
    stereo.clear();
    audio->loadFromBuffer (stereo, 48000.0);

    ExternalData view (audio.get());
    EXPECT_EQ (view.dataType, 2);
    EXPECT_FALSE (view.isXYZ);
    EXPECT_EQ (view.numChannels, 2);
    EXPECT_EQ (view.numSamples, 1000);
    EXPECT_EQ (view.sampleRate, 48000.0);
    EXPECT_EQ (view.getChannelBlock (5).data, audio->getBuffer().getReadPointer (1)) << "the last channel serves beyond it";

    audio->setRange ({ 100, 400 });
    // The range from 100 to 400 holds 300 samples. The view is built again because the first one
    // keeps the length it was given.
    EXPECT_EQ (ExternalData (audio.get()).numSamples, 300);
}

/** A multi-sample provider that finds no samples. */
struct EmptyXYZProvider : public quor::MultiChannelAudioBuffer::XYZProviderBase
{
    EmptyXYZProvider() : XYZProviderBase (new quor::MultiChannelAudioBuffer::XYZPool()) {}

    quor::ComplexDataUIBase::EditorBase* createEditor (quor::MultiChannelAudioBuffer*) override { return nullptr; }
    juce::Identifier getId() const override { return "EmptyTestSet"; }
    // Reports success without adding an item, so the set counts as loaded but stays empty.
    bool parse (const juce::String&, juce::Array<quor::MultiChannelAudioBuffer::XYZItem>&) override { return true; }
    quor::MultiChannelAudioBuffer::DataProvider::Ptr getDataProvider() override { return nullptr; }
};

TEST (ExternalDataOfObjects, AnEmptyMultiSampleSetHasADefaultRateAndNoChannels)
{
    quor::MultiChannelAudioBuffer::Ptr audio (new quor::MultiChannelAudioBuffer());
    // The provider is chosen by its name, so the factory has to be registered under that name
    // before setXYZProvider asks for it.
    audio->registerXYZProvider ("EmptyTestSet", [] () -> quor::MultiChannelAudioBuffer::XYZProviderBase* { return new EmptyXYZProvider(); });
    audio->setXYZProvider ("EmptyTestSet");
    ASSERT_TRUE (audio->hasXYZProvider());

    const ExternalData view (audio.get());
    EXPECT_EQ (view.dataType, 2);
    EXPECT_TRUE (view.isXYZ);
    EXPECT_EQ (view.numSamples, 0);
    EXPECT_EQ (view.numChannels, 0);
    // With no item to take a rate from, the view falls back to 44100 rather than 0.
    EXPECT_EQ (view.sampleRate, 44100.0);
    EXPECT_EQ (view.toAudioSampleBuffer().getNumChannels(), 0) << "items are no sample buffer";
}

TEST (ExternalDataOfObjects, ViewIsBuiltEvenInsideTheWritersOwnSection)
{
    quor::SliderPackData::Ptr sliders (new quor::SliderPackData());
    sliders->setNumSliders (4);

    quor::ReadWriteSpinLock::ScopedWriteLock writing (sliders->getDataLock());
    const ExternalData view (sliders.get()); // would spin forever if it waited for itself
    EXPECT_EQ (view.numSamples, 4);
}

TEST (ExternalDataOfObjects, DisplayedValueReachesTheObjectsEventChannel)
{
    quor::SliderPackData::Ptr sliders (new quor::SliderPackData());
    const ExternalData view (sliders.get());

    view.setDisplayedValue (3.0);
    EXPECT_EQ (sliders->getUpdater().getLastDisplayValue(), 3.0f);

    ExternalData().setDisplayedValue (2.0); // an empty view does nothing
}

/** Records which object each data slot index received. */
struct SlotRecorder
{
    // The order of the calls is kept along with the index, so the test can check both.
    void setExternalData (const ExternalData& d, int index) { received.add ({ index, d.obj }); }
    juce::Array<std::pair<int, quor::ComplexDataUIBase*>> received;
};

TEST (ExternalDataOfObjects, AHolderHandsItsObjectsToANodeByAbsoluteIndex)
{
    nodeflow::testnodes::DataOwner owner;
    nodeflow::OpaqueNode node;
    node.create<SlotRecorder>();
    node.connectToDataHolder (owner);

    const auto& received = static_cast<SlotRecorder*> (node.getObjectPtr())->received;
    // The holder has one table and two rings, numbered through across the types: the table gets 0
    // and the rings 1 and 2. That is why ring 1 has the absolute index 2 below.
    ASSERT_EQ (received.size(), 3);
    EXPECT_EQ (received[0], std::make_pair (0, (quor::ComplexDataUIBase*) owner.tables[0].get()));
    EXPECT_EQ (received[1], std::make_pair (1, (quor::ComplexDataUIBase*) owner.rings[0].get()));
    EXPECT_EQ (received[2], std::make_pair (2, (quor::ComplexDataUIBase*) owner.rings[1].get()));
    EXPECT_EQ (owner.getAbsoluteIndex (4, 1), 2);

    // Type 4 has only the rings 0 and 1, type 1 has no objects here and 7 is not among the types
    // used. Each request gives an empty view instead of a failure.
    EXPECT_TRUE (owner.getData (4, 2).isEmpty()) << "an index the holder does not have";
    EXPECT_TRUE (owner.getData (1, 0).isEmpty());
    EXPECT_TRUE (owner.getData (7, 0).isEmpty());
    EXPECT_EQ (owner.getComplexDataOfType (0, 0), owner.tables[0].get());
    EXPECT_EQ (owner.getComplexDataOfType (5, 0), nullptr);
}

TEST (ExternalDataOfObjects, ATestNodeBindsItsDataSlotThroughTheView)
{
    nodeflow::testnodes::DataOwner owner;
    nodeflow::OpaqueNode node;
    node.create<nodeflow::testnodes::GainNode>();
    node.connectToDataHolder (owner);

    auto& gain = *static_cast<nodeflow::testnodes::GainNode*> (node.getObjectPtr());
    // The node is given every slot in turn and remembers the last one, so it ends up with index 2,
    // the second ring.
    EXPECT_EQ (gain.lastDataIndex, 2);
    EXPECT_EQ (gain.externalData.obj, owner.rings[1].get());
    EXPECT_EQ (gain.externalData.dataType, 4);
}

} // namespace externaldataobjecttests
} // namespace sigex

namespace sigex
{
namespace externaldatastresstests
{

// Views are built on one thread while another resizes the data under its write
// lock: every view sees a size the data had, and nothing deadlocks.
TEST (ExternalDataOfObjects, ViewsStayConsistentWhileAnotherThreadResizes)
{
    quor::SliderPackData::Ptr sliders (new quor::SliderPackData());
    // Set before the thread starts, so that no view can meet the pack's default size, which the
    // check below would reject.
    sliders->setNumSliders (8);
    std::atomic<bool> done { false };

    std::thread resizer ([&] {
        for (int i = 0; i < 2000; ++i)
            sliders->setNumSliders (i % 2 == 0 ? 16 : 8);

        done = true;
    });

    int views = 0;

    // At least 100 views are built even if the resizer finishes first, so the test cannot pass
    // without checking anything.
    while (! done.load() || views < 100)
    {
        const ExternalData view (sliders.get());
        ASSERT_TRUE (view.numSamples == 8 || view.numSamples == 16) << view.numSamples;
        // The pointer is only compared and never read through, because the other thread may
        // replace the data as soon as the view has been built.
        ASSERT_NE (view.data, nullptr);
        ++views;
    }

    resizer.join();
}

} // namespace externaldatastresstests
} // namespace sigex
