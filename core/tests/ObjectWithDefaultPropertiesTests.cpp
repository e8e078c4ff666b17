/*
 * Checks a set of values whose defaults decide both what an export leaves out and what a missing
 * property becomes on import. Layout sets three defaults in its constructor, and the tests then
 * import a juce object and read the result by index or through a new export. The indexes follow
 * the order in which the defaults were set.
 */
#include "core/processors/ObjectWithDefaultProperties.h"

#include <gtest/gtest.h>

using namespace quor;

namespace
{
struct Layout : public ObjectWithDefaultProperties
{
    Layout()
    {
        juce::NamedValueSet d;
        d.set ("Width", 100);
        d.set ("Title", "Panel");
        d.set ("Extra", juce::var());
        setDefaultValues (d);
    }
};
} // namespace

TEST (ObjectWithDefaultProperties, ExportsOnlyWhatDiffersFromTheDefaults)
{
    Layout l;
    // Importing an empty object fills the array with the defaults; before an import it has no
    // element for getReference (0) to return.
    l.fromDynamicObject (juce::var (new juce::DynamicObject()));

    auto exported = l.toDynamicObject();
    auto* o = exported.getDynamicObject();
    ASSERT_NE (o, nullptr);
    EXPECT_FALSE (o->hasProperty ("Width"));
    EXPECT_FALSE (o->hasProperty ("Title"));
    EXPECT_TRUE (o->hasProperty ("Extra")) << "a property whose default is void is always written";

    l.getValues().getReference (0).setValue (250);
    EXPECT_EQ ((int) l.toDynamicObject().getDynamicObject()->getProperty ("Width"), 250);
}

TEST (ObjectWithDefaultProperties, ImportFillsEveryValueEvenIntoAShorterArray)
{
    Layout l;
    EXPECT_EQ (l.getValues().size(), 0);

    auto* o = new juce::DynamicObject();
    o->setProperty ("Title", "Mixer");
    EXPECT_EQ (l.fromDynamicObject (juce::var (o)), 3);

    ASSERT_EQ (l.getValues().size(), 3) << "sized to the defaults before writing";
    EXPECT_EQ ((int) l.getValues()[0].getValue(), 100);
    EXPECT_EQ (l.getValues()[1].getValue().toString(), "Mixer");

    // Not an object: every value takes its default.
    l.fromDynamicObject (juce::var (5));
    EXPECT_EQ (l.getValues()[1].getValue().toString(), "Panel");
    // Only indexes 0 to 2 exist here.
    EXPECT_TRUE (l.getDefaultProperty (7).isVoid());
    EXPECT_FALSE (l.getDefaultablePropertyId (-1).isValid());
}
