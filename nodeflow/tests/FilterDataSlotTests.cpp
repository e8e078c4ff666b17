/*
 * Follows a filter slot as it is attached to, moved between and detached from filter data objects.
 * Setting a view registers the slot as a coefficient provider of the object the view names, and
 * withdraws it from the one before. Its position among the providers is what an update sends as
 * display value, and the listening variant also adds itself to the object's updater.
 */
#include "nodeflow/data/FilterDataSlot.h"

#include <gtest/gtest.h>

namespace nodeflow
{
namespace filterslottests
{

// Two separate objects, so that a test can move a slot from one to the other and look at both
// ends.
struct FilterSlotFixture : public ::testing::Test
{
    quor::FilterDataObject::Ptr first { new quor::FilterDataObject() };
    quor::FilterDataObject::Ptr second { new quor::FilterDataObject() };
};

TEST_F (FilterSlotFixture, AFilterViewOnlyNamesTheObject)
{
    const sigex::ExternalData view (first.get());
    EXPECT_EQ (view.dataType, 3);
    EXPECT_EQ (view.obj, first.get());
    EXPECT_EQ (view.data, nullptr);
    EXPECT_EQ (view.numSamples, 0);
    EXPECT_EQ (view.getChannelBlock (0).data, nullptr);
}

TEST_F (FilterSlotFixture, TheSlotFollowsItsViewAmongTheProviders)
{
    {
        data::filter_base slot;
        slot.setExternalData (sigex::ExternalData (first.get()), 0);
        EXPECT_EQ (first->indexOf (&slot), 0);

        slot.setExternalData (sigex::ExternalData (second.get()), 0);
        EXPECT_EQ (first->indexOf (&slot), -1);
        EXPECT_EQ (second->indexOf (&slot), 0);

        // An empty view detaches the slot without attaching it elsewhere.
        slot.setExternalData ({}, 0);
        EXPECT_EQ (second->getNumCoefficients(), 0);

        slot.setExternalData (sigex::ExternalData (first.get()), 0);
    }

    EXPECT_EQ (first->getNumCoefficients(), 0) << "a destroyed slot withdraws";
}

TEST_F (FilterSlotFixture, AnUpdateSendsTheSlotsPositionAsDisplayIndex)
{
    data::filter_base a, b, unregistered;
    a.setExternalData (sigex::ExternalData (first.get()), 0);
    b.setExternalData (sigex::ExternalData (first.get()), 1);

    // b registered second, so its index is 1 and the display value 1.0; a then sends 0.0.
    b.sendFilterUpdate();
    EXPECT_EQ (first->getUpdater().getLastDisplayValue(), 1.0f);

    a.sendFilterUpdate();
    EXPECT_EQ (first->getUpdater().getLastDisplayValue(), 0.0f);

    unregistered.sendFilterUpdate(); // no filter data: nothing to tell
}

double flatResponse (void*, bool, double) { return 1.0; }

TEST_F (FilterSlotFixture, TheListeningSlotReportsItsOwnersResponse)
{
    // Counted relative to the start, so the test doesn't depend on listeners the object may
    // already have.
    const auto listenersBefore = first->getUpdater().getNumListeners();

    {
        data::filterT slot;
        slot.customContext = &slot;
        slot.customResponse = &flatResponse;
        slot.setExternalData (sigex::ExternalData (first.get()), 0);

        EXPECT_EQ (first->getUpdater().getNumListeners(), listenersBefore + 1);
        EXPECT_TRUE (slot.providesCoefficients());

        const auto set = slot.getApproximateCoefficients();
        EXPECT_EQ (set.customResponse, &flatResponse);
        EXPECT_EQ (set.customContext, &slot);
        // The response comes from the function and its context alone, so there are no filter
        // stages to report.
        EXPECT_EQ (set.numStages, 0);

        // Moving on must undo both registrations on the first object: listener and provider.
        slot.setExternalData (sigex::ExternalData (second.get()), 0);
        EXPECT_EQ (first->getUpdater().getNumListeners(), listenersBefore);
        EXPECT_EQ (first->indexOf (&slot), -1);
    }

    EXPECT_EQ (second->getNumCoefficients(), 0);
}

} // namespace filterslottests
} // namespace nodeflow
