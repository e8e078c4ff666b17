/*
 * Checks the entries that a debugger's value table shows: what text, type, name and children they
 * report, and what happens once the thing they describe is gone. Entries built from a function
 * count or control what that function returns, so a test can tell a cached value from a fresh one.
 * Other entries are given an object or a parent and then lose it, after which they must report
 * empty text or no children. The last test builds entries that alone keep a very deep value alive
 * and drops them on a small stack, so the order in which each case gives up its other references
 * matters.
 */
#include <gtest/gtest.h>
#include "scripting_base/debug/EngineDebugEntries.h"

namespace engine_debug_entry_tests
{

using quor::LambdaValueInformation;

TEST (EngineDebugEntries, ValueFunctionIsAskedAgainOnlyWhileUndefined)
{
    // Counts how often the entry calls the function. Both variables are captured by reference, so
    // the test can change the answer between two calls without making a new entry.
    int numCalls = 0;
    juce::var next = juce::var::undefined();

    LambdaValueInformation entry ([&] { ++numCalls; return next; }, "x", {}, quor::DebugInformation::Constant, {});
    EXPECT_EQ (numCalls, 1) << "asked once when made";

    entry.getTextForDataType();
    EXPECT_EQ (numCalls, 2) << "an undefined value is asked for again";

    // The cached value is still undefined here, so the next type query makes call 3 and caches
    // void. Void counts as an answer, which is why the query after it leaves the count at 3.
    next = juce::var();
    entry.getTextForDataType();
    EXPECT_EQ (numCalls, 3);
    entry.getTextForDataType();
    EXPECT_EQ (numCalls, 3) << "a void value is not";

    // The type query alone would not notice this change, because the cached void is kept. Asking
    // for the value text makes call 4 and also renews the cache, so the type then reads int
    // without another call.
    next = 5;
    EXPECT_EQ (entry.getTextForValue(), "5") << "the value text always asks";
    EXPECT_EQ (numCalls, 4);
    EXPECT_EQ (entry.getTextForDataType(), "int");
}

TEST (EngineDebugEntries, ChildrenOfObjectsAndArrays)
{
    // Each element equals its own index, so the text of child 7 must be 7. The size has to stay at
    // or above maxArrayChildren, or the count below would be the array's own size instead of the
    // cap.
    juce::Array<juce::var> big;
    for (int i = 0; i < 200; ++i)
        big.add (i);

    LambdaValueInformation list ([big] { return juce::var (big); }, "list", "ns", 1, {});
    EXPECT_EQ (list.getNumChildElements(), LambdaValueInformation::maxArrayChildren);
    EXPECT_EQ (list.getTextForName(), "ns.list");

    auto child = list.getChildElement (7);
    ASSERT_NE (child, nullptr);
    EXPECT_EQ (child->getTextForName(), "ns.list[7]");
    EXPECT_EQ (child->getTextForValue(), "7");

    // The function captures this counted pointer by value, so the entry's function keeps the
    // object alive for as long as it exists.
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    o->setProperty ("gain", 0.5);
    LambdaValueInformation object ([o] { return juce::var (o.get()); }, "settings", {}, 1, {});
    ASSERT_EQ (object.getNumChildElements(), 1);
    EXPECT_EQ (object.getChildElement (0)->getTextForName(), "settings.gain");
    EXPECT_EQ (object.getChildElement (0)->getTextForValue(), "0.5");

    // A plain number has no children, yet asking for one by index still gives an entry, so callers
    // of getChildElement can use the result without a null check here.
    LambdaValueInformation number ([] { return juce::var (1); }, "n", {}, 1, {});
    EXPECT_EQ (number.getNumChildElements(), 0);
    EXPECT_NE (number.getChildElement (0), nullptr) << "an empty entry, never null";
}

TEST (EngineDebugEntries, ChildrenOutliveTheirParentSafely)
{
    // Held through a counted pointer so that clearing it destroys the entry. The child is taken
    // and read before that, which shows that its later empty text comes from the parent's end and
    // not from a wrong index.
    quor::DebugInformationBase::Ptr parent (new LambdaValueInformation ([] { return juce::var (juce::Array<juce::var> { 1, 2 }); },
                                                                        "a", {}, 1, {}));
    auto child = parent->getChildElement (1);
    EXPECT_EQ (child->getTextForValue(), "2");
    parent = nullptr;

    EXPECT_EQ (child->getTextForValue(), "") << "void once the parent entry is gone";
}

struct Shown : public quor::DebugableObject
{
    juce::Identifier getObjectName() const override { return "Shown"; }
    juce::String getDebugValue() const override { return "on"; }
    int getNumChildElements() const override { return 3; }
};

TEST (EngineDebugEntries, ObjectEntriesFallBackWhenTheObjectIsGone)
{
    // Owned separately from the entry, which gets only the raw pointer. Resetting it destroys the
    // object while the entry lives on, and the entry must notice this instead of reading the old
    // address.
    auto shown = std::make_unique<Shown>();
    quor::DebugableObjectInformation entry (shown.get(), "Shown", 8, "Space", "A comment.");

    EXPECT_EQ (entry.getTextForName(), "Space.Shown");
    EXPECT_EQ (entry.getTextForValue(), "on");
    EXPECT_EQ (entry.getNumChildElements(), 3);
    EXPECT_EQ (entry.getDescription().getText(), "A comment.");
    EXPECT_EQ (entry.getTextForType(), "Namespace");

    // From here each query must give its fallback: empty texts, no children, not watchable and a
    // null object. The count falls from 3 to 0, so it is asked of the object each time and not
    // stored.
    shown.reset();
    EXPECT_EQ (entry.getTextForValue(), "");
    EXPECT_EQ (entry.getTextForDataType(), "");
    EXPECT_EQ (entry.getNumChildElements(), 0);
    EXPECT_FALSE (entry.isWatchable());
    EXPECT_EQ (entry.getObject(), nullptr);
}

} // namespace engine_debug_entry_tests

#include "scripting_base/debug/ManualDebugObjects.h"

namespace engine_debug_entry_tests
{

TEST (EngineDebugEntries, EventAndGraphicsDescriptions)
{
    quor::ManualEventObject event;
    // Pins the size of the property list, so adding or removing an event property means changing
    // this number too.
    EXPECT_EQ (event.getNumChildElements(), 20);

    quor::DebugInformationBase::Ptr mouseUp (event.getChildElementByName ("mouseUp"));
    ASSERT_NE (mouseUp, nullptr);
    EXPECT_EQ (mouseUp->getTextForDataType(), "bool");
    EXPECT_EQ (mouseUp->getTextForName(), "event.mouseUp");
    EXPECT_EQ (mouseUp->getCategory(), "Event Callback property");
    EXPECT_TRUE (mouseUp->getDescription().getText().contains ("true if the mouse was released"));

    quor::DebugInformationBase::Ptr ctrl (event.getChildElementByName ("ctrlDown"));
    EXPECT_NE (ctrl, nullptr);
    // An unknown name gives null, unlike the lookup by index on a number entry above, so callers
    // that search by name must check the result.
    EXPECT_EQ (quor::DebugInformationBase::Ptr (event.getChildElementByName ("middleClick")), nullptr);

    quor::ManualGraphicsObject g;
    EXPECT_EQ (g.getDebugName(), "g");
    EXPECT_EQ (g.getDebugDataType(), "g");
    EXPECT_FALSE (g.isWatchable());
}

} // namespace engine_debug_entry_tests

#include "quor_test/SmallStackThread.h"

namespace engine_debug_entry_tests
{

/** An object nested 100,000 deep through "next". */
juce::var makeDeepObject()
{
    // This first object ends up innermost. Each pass wraps the chain in one more object, so after
    // 100,000 passes the outermost one is returned and 100,001 objects exist.
    juce::var d (new juce::DynamicObject());

    for (int i = 0; i < 100000; ++i)
    {
        auto* o = new juce::DynamicObject();
        // The new object must take its reference to the chain before d is overwritten below, since
        // d is the only other holder and the chain would otherwise be freed.
        o->setProperty ("next", d);
        d = juce::var (o);
    }

    return d;
}

TEST (EngineDebugEntries, AnEntryThatHoldsTheLastReferenceToADeepValueFreesItOnASmallStack)
{
    // The script tools' entries outlive the script they show (a watch table keeps its rows
    // until its next rebuild): dropped at once, what they hold last took the thread's stack
    // with it, 100,000 levels deep on a 256 kB thread.
    using Ptr = quor::DebugInformationBase::Ptr;
    // Each function returns an entry that is the last holder of the deep value. It is called on
    // the small thread, so building the value and giving up the other references happen there as
    // well.
    struct Case { const char* name; std::function<Ptr()> make; };

    const Case cases[] = {
        { "a value entry's cached value", []
          {
              auto source = std::make_shared<juce::var> (makeDeepObject());
              // The constructor asks the function once and caches the result. Only then is the
              // shared source cleared, which leaves the entry's cache as the last holder; clearing
              // it earlier would leave nothing deep to free.
              Ptr entry (new LambdaValueInformation ([source] { return *source; }, "deep", {}, quor::DebugInformation::Constant, {}));
              *source = juce::var();
              return entry;
          } },
        { "a property entry's parent object", []
          {
              juce::DynamicObject::Ptr parent (new juce::DynamicObject());
              parent->setProperty ("deep", makeDeepObject());
              // The local parent pointer goes away on return, so the entry alone keeps the parent,
              // and through it the whole chain.
              return Ptr (new quor::DynamicObjectDebugInformation (parent, "deep", quor::DebugInformation::Variables, 0));
          } },
        { "a property entry's wrapper of a value the parent no longer has", []
          {
              juce::DynamicObject::Ptr parent (new juce::DynamicObject());
              parent->setProperty ("deep", makeDeepObject());
              Ptr entry (new quor::DynamicObjectDebugInformation (parent, "deep", quor::DebugInformation::Variables, 0));
              EXPECT_NE (entry->getChildElement (0), nullptr) << "the wrapper is made for the children";
              // Replacing the property drops the parent's reference to the chain, so only the
              // wrapper made by the child query above still holds it.
              parent->setProperty ("deep", 0);
              return entry;
          } },
        { "a child entry of an object's wrapper", []
          {
              juce::DynamicObject::Ptr parent (new juce::DynamicObject());
              parent->setProperty ("deep", makeDeepObject());
              Ptr entry (new quor::DynamicObjectDebugInformation (parent, "deep", quor::DebugInformation::Variables, 0));
              auto child = entry->getChildElement (0);
              EXPECT_EQ (child->getTextForName(), "next");
              return child;
          } },
        { "a child entry of a value entry", []
          {
              auto source = std::make_shared<juce::var> (makeDeepObject());
              Ptr entry (new LambdaValueInformation ([source] { return *source; }, "deep", {}, quor::DebugInformation::Constant, {}));
              auto child = entry->getChildElement (0);
              EXPECT_EQ (child->getTextForName(), "deep.next");
              // Makes the child fetch its value while the source and the parent entry still exist.
              // Both are dropped straight afterwards, so what the child keeps is then the last
              // reference.
              child->getTextForValue();
              *source = juce::var();
              entry = nullptr;
              return child;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        bool ended = false;

        quor::test::runOnThreadWithStack (quor::test::stackSizeFor (256 * 1024 * quor::test::sanitizerStackFactor), [&]
        {
            auto entry = c.make();
            // Released explicitly so that the freeing runs on this thread before the flag is set.
            // The flag therefore shows that the thread got past the release.
            entry = nullptr;
            ended = true;
        });

        EXPECT_TRUE (ended);
    }
}

} // namespace engine_debug_entry_tests
