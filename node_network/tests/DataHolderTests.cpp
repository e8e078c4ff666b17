/*
 * Checks which data object the processing side of a node's slot is given: the host's, when the
 * slot's "Index" names one, or else the object embedded in the holder. The tests write properties
 * on the slot's ValueTree element and read the outcome straight away, because the holder reacts
 * within the setProperty call. A counting target records the views handed over, which also shows
 * when a change should cause none. Initialising a holder creates the element, so a holder is made
 * before its element is looked up. Damaged texts, numbers out of range and void values are written
 * as well, and the object must then keep its last good state.
 */
#include "NetworkTestFixture.h"

#include "core/main_controller/MainController.h"
#include "node_network/data/DynamicDataHolder.h"
#include "quor_test/MessagePump.h"

using namespace nodeflow;
using namespace nodeflow::testfamily;

namespace dataholder_test
{
using DataType = sigex::ExternalData::DataType;

/** The processing side of a slot: counts the views it is handed and keeps the last. */
struct ViewCounter : public data::base
{
    void setExternalData (const sigex::ExternalData& d, int index) override
    {
        // The base call stores the view in externalData, which the tests compare with the expected
        // object.
        data::base::setExternalData (d, index);
        ++numViews;
        lastIndex = index;
    }

    int numViews = 0;
    int lastIndex = -1;
};

/** A network host with two slider packs, one table and one audio file. */
struct TestHost : public sigex::ExternalDataHolderWithForcedUpdate
{
    TestHost()
    {
        packs.add (new quor::SliderPackData());
        packs.add (new quor::SliderPackData());
        tables.add (new quor::SampleLookupTable());
    }

    // Packs and tables are counted; other types, audio files included, report 0, so the host
    // offers no object for their slots.
    int getNumDataObjects (int type) const override
    {
        if (type == (int) DataType::SliderPack) return packs.size();
        if (type == (int) DataType::Table) return tables.size();
        return 0;
    }

    // Indexing a ReferenceCountedArray out of range yields a null pointer, so no bounds check is
    // needed here.
    quor::Table* getTable (int i) override { return tables[i].get(); }
    quor::SliderPackData* getSliderPack (int i) override { return packs[i].get(); }
    quor::MultiChannelAudioBuffer* getAudioFile (int) override { return nullptr; }
    quor::FilterDataObject* getFilterData (int) override { return nullptr; }
    quor::SimpleRingBuffer* getDisplayBuffer (int) override { return nullptr; }

    juce::ReferenceCountedArray<quor::SliderPackData> packs;
    juce::ReferenceCountedArray<quor::SampleLookupTable> tables;
};

// Builds a network with two gain nodes, "g" and "h", on one host, so that a change made through
// one node's slot can be observed on the other's.
struct DataHolders : public ::testing::Test
{
    DataHolders()
    {
        holder = std::make_unique<Holder> (&mc);
        network = new DspNetwork (*holder, makeNetworkTree ("net", { makeGainTree ("g", 1.0), makeGainTree ("h", 1.0) }),
                                  false, &host);
    }

    ~DataHolders() override
    {
        // The network was constructed on *holder and has to let go before the holder is destroyed.
        network = nullptr;
        holder.reset();
    }

    NodeBase* node (const juce::String& id) { return network->getNodeWithId (id); }

    /** A holder of the type for the slot on the node, initialised. */
    std::unique_ptr<data::pimpl::dynamic_base> makeHolder (ViewCounter& target, DataType type, int slot, const juce::String& nodeId = "g")
    {
        // The holder refers to the target, so a test declares its target first and thereby
        // destroys it last.
        auto h = data::createDataHolder (target, (int) type, slot);
        h->initialise (node (nodeId));
        return h;
    }

    // Child n of the returned list is the element of slot n. The list is filled by initialising a
    // holder for that node and type.
    juce::ValueTree listOf (const juce::String& nodeId, DataType type)
    {
        return node (nodeId)->getValueTree().getChildWithName (PropertyIds::ComplexData)
                                            .getChildWithName (sigex::ExternalData::getDataTypeName (type, true));
    }

    quor::MainController mc;
    TestHost host;
    std::unique_ptr<Holder> holder;
    DspNetwork::Ptr network;
};
} // namespace dataholder_test

using namespace dataholder_test;

TEST_F (DataHolders, AFreshSlotWritesItsElementAndBindsTheEmbeddedObject)
{
    ViewCounter target;
    // Created without makeHolder, because the state between construction and initialise is part of
    // what is checked.
    auto h = data::createDataHolder (target, (int) DataType::Table, 0);

    // Before initialising, the data node already holds the embedded table.
    EXPECT_EQ (target.externalData.obj, h->getInternalData());
    EXPECT_EQ (target.lastIndex, 0);

    h->initialise (node ("g"));
    const auto element = listOf ("g", DataType::Table).getChild (0);
    ASSERT_TRUE (element.hasType ("Table"));
    // -1 selects no host object, so a new slot starts on its embedded one.
    EXPECT_EQ ((int) element["Index"], -1);
    EXPECT_EQ ((int) element["EmbeddedData"], -1);
    EXPECT_EQ (target.externalData.obj, h->getInternalData());

    // Slot 2 on an empty list appends three elements; slot 1 on a list of one, one more.
    ViewCounter other;
    // Slot 2 needs elements at positions 0, 1 and 2, so the list grows to three although only one
    // holder exists.
    auto second = makeHolder (other, DataType::SliderPack, 2);
    EXPECT_EQ (listOf ("g", DataType::SliderPack).getNumChildren(), 3);
    EXPECT_EQ (dynamic_cast<quor::SliderPackData*> (second->getInternalData())->getNumSliders(), 16);
}

TEST_F (DataHolders, TheIndexBindsTheHostsObjectOrFallsBackToTheEmbeddedOne)
{
    ViewCounter target;
    auto h = makeHolder (target, DataType::SliderPack, 0);
    auto element = listOf ("g", DataType::SliderPack).getChild (0);

    element.setProperty ("Index", 1, nullptr);
    EXPECT_EQ (h->getCurrentlyUsedData(), host.packs[1].get());
    EXPECT_EQ (target.externalData.obj, host.packs[1].get());

    // The index of the object bound already: no new view.
    const int views = target.numViews;
    h->setIndex (1, false);
    EXPECT_EQ (target.numViews, views);

    // No object for index 3: the embedded one.
    element.setProperty ("Index", 3, nullptr);
    // The host has packs 0 and 1 only, so index 3 finds nothing.
    EXPECT_EQ (h->getCurrentlyUsedData(), h->getInternalData());

    // A missing "Index" reads -1 and never binds the host's first object.
    element.setProperty ("Index", 0, nullptr);
    // Binding the host's object 0 first makes the next step meaningful: a void property converts
    // to the integer 0, which would select this same pack, so getIndex has to treat a missing one
    // separately.
    EXPECT_EQ (h->getCurrentlyUsedData(), host.packs[0].get());
    element.removeProperty ("Index", nullptr);
    EXPECT_EQ (h->getIndex(), -1);
    h->setIndex (h->getIndex(), true);
    EXPECT_EQ (h->getCurrentlyUsedData(), h->getInternalData());
}

TEST_F (DataHolders, TheEmbeddedTextFollowsTheObjectAndTheSameTextDoesNotReload)
{
    network->setUndoEnabled (true);
    ViewCounter target;
    auto h = makeHolder (target, DataType::SliderPack, 0);
    auto* pack = dynamic_cast<quor::SliderPackData*> (h->getInternalData());
    auto element = listOf ("g", DataType::SliderPack).getChild (0);

    // The synchronous notification lets the holder write the text before the call returns, so the
    // next line can read it.
    pack->setValue (3, 0.75f, juce::sendNotificationSync);
    const auto text = element["EmbeddedData"].toString();
    ASSERT_TRUE (text.isNotEmpty());
    EXPECT_EQ (text, pack->toBase64String());

    const int views = target.numViews;
    // ValueTree sends no change message when a property is set to an equal value of the same type,
    // so no view may be added.
    element.setProperty ("EmbeddedData", text, nullptr);
    EXPECT_EQ (target.numViews, views);

    // Another pack's text restores this one; a damaged text changes nothing.
    quor::SliderPackData other;
    other.setNumSliders (4);
    other.setValue (1, 0.5f);
    element.setProperty ("EmbeddedData", other.toBase64String(), nullptr);
    // The pack is restored in place: the same object shrinks from 16 sliders to 4, and the pointer
    // taken earlier stays valid.
    EXPECT_EQ (pack->getNumSliders(), 4);
    EXPECT_FLOAT_EQ (pack->getValue (1), 0.5f);

    // After each damaged text the pack must still show the 4 sliders and the 0.5 of the last good
    // one, so a partial load would be noticed.
    for (const auto& bad : { juce::String ("7.xyz"), juce::String ("999999999.A"), juce::String::repeatedString ("+", 3000) })
    {
        element.setProperty ("EmbeddedData", bad, nullptr);
        EXPECT_EQ (pack->getNumSliders(), 4) << bad;
        EXPECT_FLOAT_EQ (pack->getValue (1), 0.5f) << bad;
    }
}

// While "Index" points at the host, new embedded text is not loaded into the embedded object. The
// change still makes the holders look up their host objects again, including one on another node.
TEST_F (DataHolders, EmbeddedTextOnAHostSlotLeavesTheObjectAndRebindsTheOthers)
{
    ViewCounter a, b;
    auto first = makeHolder (a, DataType::SliderPack, 0, "g");
    auto second = makeHolder (b, DataType::SliderPack, 0, "h");
    listOf ("h", DataType::SliderPack).getChild (0).setProperty ("Index", 0, nullptr);
    ASSERT_EQ (second->getCurrentlyUsedData(), host.packs[0].get());

    auto element = listOf ("g", DataType::SliderPack).getChild (0);
    element.setProperty ("Index", 0, nullptr);

    // The host's slot 0 now holds another pack: the next change on one holder rebinds the other.
    host.packs.set (0, new quor::SliderPackData());
    // Taken before the change, so that the embedded object can be compared with its earlier state
    // afterwards.
    const auto embeddedText = first->getInternalData()->toBase64String();
    quor::SliderPackData other;
    other.setNumSliders (3);
    element.setProperty ("EmbeddedData", other.toBase64String(), nullptr);

    EXPECT_EQ (first->getInternalData()->toBase64String(), embeddedText);
    // Replacing the entry in the host's array tells no holder by itself; the second holder follows
    // only because of the property change on "g".
    EXPECT_EQ (second->getCurrentlyUsedData(), host.packs[0].get());
    EXPECT_EQ (b.externalData.obj, host.packs[0].get());
}

TEST_F (DataHolders, SliderCountsAndAudioRangesAreCheckedBeforeUse)
{
    ViewCounter packTarget, fileTarget;
    auto packHolder = makeHolder (packTarget, DataType::SliderPack, 0);
    auto* pack = dynamic_cast<quor::SliderPackData*> (packHolder->getInternalData());
    auto packElement = listOf ("g", DataType::SliderPack).getChild (0);

    packElement.setProperty ("NumParameters", 8, nullptr);
    EXPECT_EQ (pack->getNumSliders(), 8);

    // Zero and negative counts, counts far too large, a double that no int can hold and a text
    // without a number are all refused, and the 8 sliders set before remain.
    for (const juce::var& bad : { juce::var (0), juce::var (-5), juce::var (1.0e9), juce::var (1.0e300), juce::var ("text") })
    {
        packElement.setProperty ("NumParameters", bad, nullptr);
        EXPECT_EQ (pack->getNumSliders(), 8) << bad.toString();
    }

    auto fileHolder = makeHolder (fileTarget, DataType::AudioFile, 0);
    auto* file = dynamic_cast<quor::MultiChannelAudioBuffer*> (fileHolder->getInternalData());
    // The 1000 samples are the upper limit that the last range check runs into.
    juce::AudioBuffer<float> audio (1, 1000);
    audio.clear();
    file->loadFromBuffer (audio, 44100.0);
    auto fileElement = listOf ("g", DataType::AudioFile).getChild (0);

    fileElement.setProperty ("MinValue", 100, nullptr);
    fileElement.setProperty ("MaxValue", 400, nullptr);
    EXPECT_EQ (file->getCurrentRange(), juce::Range<int> (100, 400));

    // Max below min: raised to min, no range; past the audio: clamped by the buffer.
    fileElement.setProperty ("MaxValue", 50, nullptr);
    // A maximum of 50 is raised to the minimum of 100, and the range from 100 to 100 is empty, so
    // the earlier 100 to 400 stays.
    EXPECT_EQ (file->getCurrentRange(), juce::Range<int> (100, 400));
    fileElement.setProperty ("MaxValue", 1 << 30, nullptr);
    EXPECT_EQ (file->getCurrentRange(), juce::Range<int> (100, 1000));
}

// A slider count from a network file is text: one whose exponent an int cannot hold reads as
// "0" reads (parser_text) and changes nothing, where JUCE's reader wrapped the exponent ("1e4294967297"
// read as 10 sliders) and the sanitized build stopped.
TEST_F (DataHolders, ASliderCountTextWithAnExponentBeyondAnIntReadsAsZero)
{
    ViewCounter packTarget;
    auto packHolder = makeHolder (packTarget, DataType::SliderPack, 0);
    auto* pack = dynamic_cast<quor::SliderPackData*> (packHolder->getInternalData());
    auto packElement = listOf ("g", DataType::SliderPack).getChild (0);

    auto countAfter = [&] (const char* text) {
        // Going back to 8 gives each text the same start, so a text that is ignored returns 8 and
        // not the count left by the previous one.
        packElement.setProperty ("NumParameters", 8, nullptr);
        packElement.setProperty ("NumParameters", text, nullptr);
        return pack->getNumSliders();
    };

    // 4294967306 is 2^32 + 10 and 4294967297 is 2^32 + 1, so 32-bit wrapping would turn them into
    // the exponents 10 and 1. The third exponent is too long for 64 bits as well and uses a
    // capital E.
    for (const char* text : { "1e4294967306", "1e4294967297", "3E2222222222222222222222222222" })
        EXPECT_EQ (countAfter (text), countAfter ("0")) << text;

    EXPECT_EQ (countAfter ("12"), 12); // a readable text is the count it says
}

TEST_F (DataHolders, DisplayPropertiesReachTheRingButVoidOnesDoNot)
{
    ViewCounter target;
    auto h = makeHolder (target, DataType::DisplayBuffer, 0);
    auto* ring = dynamic_cast<quor::SimpleRingBuffer*> (h->getInternalData());
    ASSERT_NE (ring, nullptr);
    const auto lengthBefore = ring->getProperty ("BufferLength");
    // Were the starting length void, the comparison after writing a void value would prove
    // nothing.
    ASSERT_FALSE (lengthBefore.isVoid());

    auto element = listOf ("g", DataType::DisplayBuffer).getChild (0);
    element.setProperty ("BufferLength", juce::var(), nullptr);
    EXPECT_EQ (ring->getProperty ("BufferLength"), lengthBefore);

    // A real value written to the same property does arrive, so the unchanged length above is not
    // due to a missing connection.
    element.setProperty ("BufferLength", 1024, nullptr);
    EXPECT_EQ ((int) ring->getProperty ("BufferLength"), 1024);
}
