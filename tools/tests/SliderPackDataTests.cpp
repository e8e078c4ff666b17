/*
 * Checks the value store behind a slider pack: its count, values, text form, undo and the events
 * it sends. A value can arrive singly, as a float array, as a script variable or as text, and is
 * read back through the pack to see what was really stored. The storage may be the pack's own,
 * preallocated or a buffer shared with a script, and the tests switch between these to check which
 * values survive. Events are recorded by listeners and compared with the calls that caused them.
 */
#include <gtest/gtest.h>

#include <limits>

#include "ComplexDataTestSupport.h"
#include "tools/complex_data/SliderPackData.h"

namespace
{
using namespace quor;
using namespace quor::test::complex_data;
using ET = ComplexDataUIUpdaterBase::EventType;

// Reads the whole pack at once, so a comparison covers the number of sliders as well as their
// values.
std::vector<float> valuesOf (const SliderPackData& d)
{
    juce::Array<float> a;
    d.writeToFloatArray (a);
    return { a.begin(), a.end() };
}

TEST (SliderPackData, ANewPackHasSixteenSlidersAtOne)
{
    SliderPackData d;
    EXPECT_EQ (d.getNumSliders(), 16);
    EXPECT_EQ (valuesOf (d), std::vector<float> (16, 1.0f));
    EXPECT_EQ (d.getRange(), juce::Range<double> (0.0, 1.0));
    EXPECT_DOUBLE_EQ (d.getStepSize(), 0.01);
    EXPECT_EQ (d.getUndoManager (true), nullptr);

    d.setRange (1.0, 0.0, 0.1);
    // juce::Range never ends before it starts: a start of 1.0 with an end of 0.0 becomes the empty
    // range at 1.0.
    EXPECT_EQ (d.getRange(), juce::Range<double> (1.0, 1.0));
}

TEST (SliderPackData, CountChangesKeepOldValuesAndIgnoreBadCounts)
{
    SliderPackData d;
    RecordingListener l;
    d.addEventListener (&l);
    d.setDefaultValue (0.25);
    d.setValue (15, 0.5f, juce::sendNotificationSync);
    l.take();

    // Growing from 16 to 20 keeps index 15 at 0.5 and fills 16 to 19 with the current default of
    // 0.25, not with the 1.0 of a new pack.
    d.setNumSliders (20);
    auto v = valuesOf (d);
    ASSERT_EQ (v.size(), 20u);
    EXPECT_EQ (v[15], 0.5f);
    EXPECT_EQ (v[16], 0.25f);
    EXPECT_EQ (v[19], 0.25f);
    EXPECT_EQ (l.count (ET::ContentRedirected), 1);

    // Zero, a negative count and the count already in use are each ignored.
    for (int bad : { 0, -3, 20 })
        d.setNumSliders (bad);

    EXPECT_EQ (d.getNumSliders(), 20);
    EXPECT_EQ (l.count (ET::ContentRedirected), 1) << "nothing sent for ignored counts";
    d.removeEventListener (&l);
}

TEST (SliderPackData, ValueAccessOutsideThePackIsHarmless)
{
    SliderPackData d;
    RecordingListener l;
    d.addEventListener (&l);
    d.setDefaultValue (0.75);

    // Reads outside the pack return the default value. It was set to 0.75 so that it can be told
    // from the stored 1.0.
    EXPECT_EQ (d.getValue (16), 0.75f);
    EXPECT_EQ (d.getValue (-1), 0.75f);

    // Index 16 is one past the last slider: no value is written and the pack does not grow.
    d.setValue (16, 0.1f, juce::sendNotificationSync);
    EXPECT_EQ (valuesOf (d), std::vector<float> (16, 1.0f));
    auto e = l.take();
    ASSERT_FALSE (e.empty());
    EXPECT_EQ (e[0].type, ET::ContentChange);
    EXPECT_EQ ((int) e[0].value, 16) << "the event is still sent";

    d.setValue (3, std::numeric_limits<float>::quiet_NaN(), juce::sendNotificationSync);
    // NaN is stored as 0, not as the default value of 0.75.
    EXPECT_EQ (d.getValue (3), 0.0f);
    d.removeEventListener (&l);
}

TEST (SliderPackData, FloatArraysSetOnlyTheLeadingValues)
{
    SliderPackData d;
    RecordingListener l;
    d.addEventListener (&l);

    juce::Array<float> three { 0.1f, std::numeric_limits<float>::infinity(), 0.3f };
    d.setFromFloatArray (three, juce::sendNotificationSync);

    auto v = valuesOf (d);
    EXPECT_EQ (v[0], 0.1f);
    EXPECT_EQ (v[1], 0.0f);
    EXPECT_EQ (v[2], 0.3f);
    EXPECT_EQ (v[3], 1.0f);
    EXPECT_EQ (three[1], 0.0f) << "the caller's array is scrubbed too";
    // An event for a whole array carries -1 in place of a slider index.
    EXPECT_EQ ((int) l.take().front().value, -1);
    d.removeEventListener (&l);
}

TEST (SliderPackData, TextFormIsRawFloatsInBase64)
{
    SliderPackData d;
    d.setNumSliders (4);
    juce::Array<float> values { 0.0f, 0.5f, 1.0f, 0.25f };
    d.setFromFloatArray (values);

    const auto text = d.toBase64String();
    const auto bytes = decodeMemoryBlockText (text.toStdString());
    // Four sliders of four bytes each: the text holds the bare values, with no count or header in
    // front.
    EXPECT_EQ (bytes.size(), 16u);
    EXPECT_EQ (floatsFromBytes (bytes), (std::vector<float> { 0.0f, 0.5f, 1.0f, 0.25f }));

    SliderPackData restored;
    EXPECT_TRUE (restored.fromBase64String (text));
    EXPECT_EQ (valuesOf (restored), (std::vector<float> { 0.0f, 0.5f, 1.0f, 0.25f }));

    EXPECT_TRUE (restored.fromBase64String ("")) << "nothing loaded, sliders remain";
    EXPECT_EQ (restored.getNumSliders(), 4);

    // The slider count is derived from the byte count: 6 / 4 leaves one whole float.
    juce::MemoryBlock six (6, true);
    EXPECT_TRUE (restored.fromBase64String (six.toBase64Encoding()));
    EXPECT_EQ (restored.getNumSliders(), 1) << "the two extra bytes are dropped";

    const auto array = SliderPackData::base64ToArray (text);
    ASSERT_EQ (array.size(), 4);
    EXPECT_EQ ((double) array[1], 0.5);
    EXPECT_EQ (SliderPackData::arrayToBase64 (array), text);
}

TEST (SliderPackData, PreallocatedStorageGrowsWithoutTheDefault)
{
    SliderPackData d;
    // This reserves room for 64 values but leaves the visible count at 16. Growing later only
    // uncovers storage that is already there, which is why slider 16 reads 0.
    d.setUsePreallocatedLength (64);
    EXPECT_EQ (d.getNumSliders(), 16);

    d.setNumSliders (64);
    auto v = valuesOf (d);
    ASSERT_EQ (v.size(), 64u);
    EXPECT_EQ (v[15], 1.0f);
    EXPECT_EQ (v[16], 0.0f) << "new sliders show the storage, not the default";

    // The preallocated length is also the upper limit, so a request for 100 ends at 64.
    d.setNumSliders (100);
    EXPECT_EQ (d.getNumSliders(), 64);

    d.setUsePreallocatedLength (0);
    EXPECT_EQ (d.getNumSliders(), 64);
    // Without preallocation the pack grows past 64 again, and new sliders take the default of 1.0.
    d.setNumSliders (70);
    EXPECT_EQ (d.getNumSliders(), 70);
    EXPECT_EQ (d.getValue (69), 1.0f);
}

TEST (SliderPackData, ScriptBuffersStayValidAcrossStorageChanges)
{
    SliderPackData::Ptr d (new SliderPackData());
    d->setUsePreallocatedLength (32);
    juce::var held = d->getDataArray();

    // Switching the storage again and destroying the pack must not leave the
    // script's buffer pointing into freed memory.
    d->setUsePreallocatedLength (128);
    d->setUsePreallocatedLength (0);
    d = nullptr;

    auto* vb = VariantBuffer::fromVar (held);
    ASSERT_NE (vb, nullptr);
    // The buffer has the 16 visible sliders as its size, not the 32 preallocated values.
    EXPECT_EQ (vb->size, 16);

    float sum = 0.0f;
    for (int i = 0; i < vb->size; ++i)
        sum += vb->getReadPointer()[i];
    // Sixteen values of 1.0 add up exactly in float, so any value lost in the storage changes
    // would show.
    EXPECT_EQ (sum, 16.0f);
}

TEST (SliderPackData, VarsAreCopiedOrShared)
{
    SliderPackData d;
    // NaN becomes 0, while 2.0 is kept although the range ends at 1.0: values are not limited to
    // the range here.
    d.setFromVar (juce::Array<juce::var> { 0.5, std::numeric_limits<double>::quiet_NaN(), 2.0 });
    EXPECT_EQ (valuesOf (d), (std::vector<float> { 0.5f, 0.0f, 2.0f }));

    VariantBuffer::Ptr shared (new VariantBuffer (5));
    d.setFromVar (juce::var (shared.get()));
    (*shared)[2] = 0.75f;
    EXPECT_EQ (d.getValue (2), 0.75f) << "the buffer is shared, not copied";
}

TEST (SliderPackData, UndoRestoresTheValueReadWhenTheActionWasMade)
{
    SliderPackData::Ptr d (new SliderPackData());
    juce::UndoManager um;
    d->setUndoManager (&um);

    // Each edit opens its own transaction, so that one undo takes back one edit.
    um.beginNewTransaction();
    d->setValue (2, 0.3f, juce::sendNotificationSync, true);
    EXPECT_EQ (d->getValue (2), 0.3f);
    um.beginNewTransaction();
    juce::Array<float> all { 0.9f, 0.8f };
    d->setFromFloatArray (all, juce::sendNotificationSync, true);
    EXPECT_EQ (d->getValue (1), 0.8f);

    EXPECT_TRUE (um.undo());
    EXPECT_EQ (d->getValue (1), 1.0f);
    EXPECT_TRUE (um.undo());
    EXPECT_EQ (d->getValue (2), 1.0f);
    EXPECT_TRUE (um.redo());
    EXPECT_EQ (d->getValue (2), 0.3f);

    // The action does not keep the data alive, so once the pack is gone undo has to report failure
    // instead of writing.
    SliderPackData::SliderPackAction orphan (d.get(), 0, 1.0f, 0.5f, juce::sendNotificationSync);
    d->setUndoManager (nullptr);
    // The history goes before the pack is released, so none of the earlier actions is left in the
    // manager.
    um.clearUndoHistory();
    d = nullptr;
    EXPECT_FALSE (orphan.undo()) << "the data is gone";
}

TEST (SliderPackData, ListenersHearValuesCountsAndThePlayingIndex)
{
    struct Recorder : public SliderPackData::Listener
    {
        void onValuesChanged (SliderPackData* d, int index) override { log.push_back ("values " + std::to_string (index) + (d != nullptr ? "" : " gone")); }
        void onSliderCountChanged (SliderPackData*) override { log.push_back ("count"); }
        void onDisplayedIndexChanged (SliderPackData*, int index) override { log.push_back ("index " + std::to_string (index)); }
        std::vector<std::string> log;
    };

    SliderPackData d;
    Recorder r;
    d.addListener (&r);

    d.setValue (4, 0.1f, juce::sendNotificationSync);
    d.setNumSliders (8);
    d.setDisplayedIndex (6);
    EXPECT_EQ (d.getDisplayedIndex(), 6);
    // setDisplayedIndex leaves its event pending. The log gets "index 6" only from the synchronous
    // send below, which is why that entry comes last.
    EXPECT_EQ (d.getUpdater().getPendingType(), ET::DisplayIndex);
    d.getUpdater().sendDisplayIndexMessage (6.0f, juce::sendNotificationSync, true);

    const std::vector<std::string> expected { "values 4", "index 1", "count", "index 1", "index 6" };
    EXPECT_EQ (r.log, expected);
    d.removeListener (&r);
}

} // namespace
