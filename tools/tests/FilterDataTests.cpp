/*
 * Tests the data object that keeps one coefficient set per registered filter. Broadcasters are
 * added and removed through static functions that first check the kind of data, and a
 * display-index event makes the object fetch new sets from them. The tests drive these events
 * synchronously, so the stored sets can be read right after the send.
 */
#include <gtest/gtest.h>

#include "ComplexDataTestSupport.h"
#include "tools/complex_data/FilterDataObject.h"

namespace
{
using namespace quor;
using namespace quor::test::complex_data;
using ET = ComplexDataUIUpdaterBase::EventType;

/** A filter that reports a low-pass biquad at its cutoff. */
struct TestFilter : public FilterDataObject::Broadcaster
{
    bool providesCoefficients() const override { return true; }

    // Computed anew on each call, so a changed cutoff shows at the next refresh without any
    // notification from the filter.
    FilterDataObject::CoefficientSet getApproximateCoefficients() const override
    {
        FilterDataObject::CoefficientSet s;
        s.coefficients = juce::IIRCoefficients::makeLowPass (44100.0, cutoff);
        s.numStages = 1;
        return s;
    }

    double cutoff = 1000.0;
};

/** A broadcaster that cannot compute a response: its entry keeps its last set. */
struct SilentBroadcaster : public FilterDataObject::Broadcaster {};

// Sends the event that makes the data object fetch its sets; with the synchronous type, this is
// finished on return.
void deliverDisplayIndex (FilterDataObject& d)
{
    d.getUpdater().sendDisplayIndexMessage (0.0f, juce::sendNotificationSync, true);
}

TEST (FilterData, StartsEmptyWithoutTextForm)
{
    FilterDataObject d;
    EXPECT_EQ (d.getNumCoefficients(), 0);
    EXPECT_TRUE (d.getCoefficients (0).isZero());
    EXPECT_DOUBLE_EQ (d.getSampleRate(), -1.0);
    // Any text is accepted and ignored, and the object still writes an empty string afterwards.
    EXPECT_TRUE (d.fromBase64String ("anything"));
    EXPECT_EQ (d.toBase64String(), "");
}

TEST (FilterData, BroadcastersRegisterOnceAndOnlyWithFilterData)
{
    FilterDataObject::Ptr d (new FilterDataObject());
    IntData notFilterData;
    TestFilter a, b, c;

    EXPECT_FALSE (FilterDataObject::addBroadcaster (&a, &notFilterData));
    EXPECT_FALSE (FilterDataObject::removeBroadcaster (&a, &notFilterData));

    EXPECT_TRUE (FilterDataObject::addBroadcaster (&a, d.get()));
    // Adding a broadcaster posts the index of its entry: 0 for a here, and 2 for c further down.
    EXPECT_EQ (d->getUpdater().getPendingType(), ET::DisplayIndex);
    EXPECT_FLOAT_EQ (d->getUpdater().getLastDisplayValue(), 0.0f) << "the new entry's index is posted";

    EXPECT_FALSE (FilterDataObject::addBroadcaster (&a, d.get()));
    EXPECT_TRUE (FilterDataObject::addBroadcaster (&b, d.get()));
    EXPECT_TRUE (FilterDataObject::addBroadcaster (&c, d.get()));
    EXPECT_FLOAT_EQ (d->getUpdater().getLastDisplayValue(), 2.0f);
    EXPECT_EQ (d->getNumCoefficients(), 3);

    EXPECT_TRUE (FilterDataObject::removeBroadcaster (&a, d.get()));
    EXPECT_FALSE (FilterDataObject::removeBroadcaster (&a, d.get()));
    EXPECT_EQ (d->getNumCoefficients(), 2);
    // Entries a, b, c sit at 0, 1, 2. Removing a moves c to 0 and leaves b at 1, so an index is
    // not a lasting handle to a broadcaster.
    EXPECT_EQ (d->indexOf (&c), 0) << "the last entry takes the freed place";
    EXPECT_EQ (d->indexOf (&b), 1);
}

TEST (FilterData, DisplayEventsRefreshTheSetsBeforeOtherListenersHearThem)
{
    struct Graph : public ComplexDataUIUpdaterBase::EventListener
    {
        void onComplexDataEvent (ET t, juce::var) override
        {
            if (t == ET::DisplayIndex)
                seenB0 = data->getCoefficients (0).coefficients.coefficients[0];
        }
        FilterDataObject* data = nullptr;
        // No low-pass gives a negative b0, so -1 shows that no display event was heard.
        float seenB0 = -1.0f;
    };

    FilterDataObject::Ptr d (new FilterDataObject());
    TestFilter filter;
    SilentBroadcaster silent;
    FilterDataObject::addBroadcaster (&filter, d.get());
    FilterDataObject::addBroadcaster (&silent, d.get());

    Graph graph;
    graph.data = d.get();
    // The graph reads the data inside its callback, so it sees new values only if the data object
    // refreshes itself before passing the event on.
    d->addEventListener (&graph);

    EXPECT_TRUE (d->getCoefficients (0).isZero()) << "nothing known before the first delivery";
    deliverDisplayIndex (*d);

    // The low-pass biquad's b0 for 1 kHz at 44.1 kHz, from the bilinear transform:
    // n = 1 / tan(pi fc / fs), b0 = 1 / (1 + sqrt2 n + n^2).
    auto expectedB0 = [] (double fc)
    {
        // For 1 kHz, n is about 14.014, and b0 = 1 / (1 + 19.818 + 196.384), about 0.0046.
        const double n = 1.0 / std::tan (juce::MathConstants<double>::pi * fc / 44100.0);
        return 1.0 / (1.0 + std::sqrt (2.0) * n + n * n);
    };

    EXPECT_NEAR (graph.seenB0, expectedB0 (1000.0), 1e-6);
    EXPECT_EQ (d->getCoefficients (0).numStages, 1);
    EXPECT_TRUE (d->getCoefficients (1).isZero()) << "a broadcaster without a response keeps its set";

    filter.cutoff = 5000.0;
    d->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, 0); // content events refresh through the index that follows
    EXPECT_NEAR (graph.seenB0, expectedB0 (5000.0), 1e-6);

    // The graph is declared after the data and so is destroyed first; it has to be unregistered
    // while it still exists.
    d->removeEventListener (&graph);
}

TEST (FilterData, DeadBroadcastersAreSkipped)
{
    FilterDataObject::Ptr d (new FilterDataObject());

    {
        TestFilter shortLived;
        FilterDataObject::addBroadcaster (&shortLived, d.get());
        // One delivery while the filter is alive stores its set, which the checks after the block
        // expect to find unchanged.
        deliverDisplayIndex (*d);
    }

    EXPECT_NO_FATAL_FAILURE (deliverDisplayIndex (*d));
    EXPECT_EQ (d->getNumCoefficients(), 1);
    EXPECT_FALSE (d->getCoefficients (0).isZero()) << "the last set stays";
    // An index past the last entry gives a zero set instead of failing.
    EXPECT_TRUE (d->getCoefficients (5).isZero());
}

TEST (FilterData, AtMost255EntriesCount)
{
    FilterDataObject::Ptr d (new FilterDataObject());
    // Held by pointer so that the registered addresses stay valid while the vector grows.
    std::vector<std::unique_ptr<TestFilter>> filters;

    for (int i = 0; i < FilterDataObject::maxEntries; ++i)
    {
        filters.push_back (std::make_unique<TestFilter>());
        FilterDataObject::addBroadcaster (filters.back().get(), d.get());
    }

    EXPECT_EQ (d->getNumCoefficients(), 255);
    // The loop adds maxEntries filters, but the count stops at 255 and the last filter gets no
    // entry.
    EXPECT_EQ (d->indexOf (filters.back().get()), -1);
}

} // namespace
