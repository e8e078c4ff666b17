#include "NameIndexedObjectModel.h"

#include <gtest/gtest.h>

namespace name_indexed_object_tests
{

using quor::NameIndexedObject;
using quor::name_index_test::namesOf;

// Through thousands of sets, re-sets and removals crossing the threshold both ways, the
// object's order and every lookup (value, position, presence) stay what a plain ordered
// list of names gives, for an empty object and for one that starts with names of its own.
TEST (NameIndexedObject, KeepsTheOrderAndLookupsOfAPlainListThroughManyEdits)
{
    for (const int startNames : { 0, 50 })
    {
        SCOPED_TRACE (startNames);
        NameIndexedObject::Ptr o (new NameIndexedObject());

        for (int i = 0; i < startNames; ++i)
            o->setProperty ("start" + juce::String (i), -i);

        quor::name_index_test::runRandomEdits (*o, 1234 + startNames);
    }
}

// A clone has its own index over its own storage; a change made past the object's own
// writes (through its NamedValueSet) is seen by the next lookup, not hidden by the index,
// and the next own write makes the index again.
TEST (NameIndexedObject, ClonesAndChangesPastTheObjectsWritesStayVisible)
{
    NameIndexedObject::Ptr o (new NameIndexedObject());

    for (int i = 0; i < 100; ++i)
        o->setProperty ("p" + juce::String (i), i);

    ASSERT_TRUE (o->hasIndex());
    auto copy = o->clone();
    ASSERT_NE (dynamic_cast<NameIndexedObject*> (copy.get()), nullptr);
    EXPECT_TRUE (static_cast<NameIndexedObject*> (copy.get())->hasIndex());
    copy->setProperty ("p5", "changed");
    copy->setProperty ("extra", 1);
    copy->removeProperty ("p6");
    EXPECT_EQ ((int) o->getProperty ("p5"), 5);
    EXPECT_EQ ((int) o->getProperty ("p6"), 6);
    EXPECT_FALSE (o->hasProperty ("extra"));
    EXPECT_EQ (copy->getProperty ("p5").toString(), "changed");
    EXPECT_FALSE (copy->hasProperty ("p6"));
    EXPECT_EQ ((int) copy->getProperty ("p99"), 99);

    o->getProperties().set ("outside", 7);
    EXPECT_EQ ((int) o->getProperty ("outside"), 7);
    EXPECT_FALSE (o->hasIndex()) << "a change past the index leaves it unused";

    o->getProperties().remove ("p0");
    EXPECT_EQ ((int) o->getProperty ("p1"), 1);
    EXPECT_FALSE (o->hasProperty ("p0"));

    // Values dropped in place through the set keep the names and the index.
    o->setProperty ("p0", 0);
    EXPECT_TRUE (o->hasIndex()) << "the next own write makes it again";

    for (int i = 0; i < o->getProperties().size(); ++i)
        *o->getProperties().getVarPointerAt (i) = juce::var();

    EXPECT_TRUE (o->hasIndex());
    EXPECT_EQ (namesOf (*o)[0], "p1");
    EXPECT_EQ (namesOf (*o)[99], "outside");
    EXPECT_EQ (namesOf (*o)[100], "p0");
    EXPECT_EQ (o->findPosition ("p50"), 49);
    EXPECT_TRUE (o->getProperty ("p50").isVoid());
    EXPECT_TRUE (o->hasProperty ("p50"));
}

} // namespace name_indexed_object_tests
