// The script unordered stack: float and event sets in fixed storage, their compare modes, the
// container copies, and the promise that its real-time paths never allocate.

#include "RecordingContentProcessor.h"

#include "quor_test/AllocationCounter.h"
#include "scripting/api_objects/ScriptUnorderedStack.h"
#include "scripting/api_objects/ScriptingMessageHolder.h"
#include "scripting_base/debug/DebugInformation.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{

using ScriptingObjects::ScriptUnorderedStack;
using ScriptingObjects::ScriptingMessageHolder;

using StackProcessor = content_test::RecordingContentProcessor;

// Gives each test a new processor whose script declares the stack s and the message holders h and
// off. These stay declared across eval() and run(), so the statements of one test build on each
// other.
struct UnorderedStackScript : public ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (p.compile ("const var s = Engine.createUnorderedStack();\n"
                                "const var h = Engine.createMessageHolder();\n"
                                "const var off = Engine.createMessageHolder();\n").wasOk());
    }

    juce::var eval (const juce::String& e) { return p.eval (e); }
    void run (const juce::String& code)
    {
        // A failed assertion here leaves run() but not the calling test, which goes on with its
        // next line.
        const auto r = p.execute (code);
        ASSERT_TRUE (r.wasOk()) << code << ": " << r.getErrorMessage();
    }

    StackProcessor p;
};

// The stack has no order to keep: removing an element moves the last one into its slot instead of
// shifting the rest, so indices change with each removal.
TEST_F (UnorderedStackScript, FloatStackKeepsDistinctValuesAndMovesTheLastIntoAGap)
{
    EXPECT_TRUE ((bool) eval ("s.insert(1.0)"));
    EXPECT_FALSE ((bool) eval ("s.insert(1.0)")) << "a duplicate";
    EXPECT_EQ ((int) eval ("s.size()"), 1);
    EXPECT_FALSE ((bool) eval ("s.insert(Math.sqrt(-1)) && s.contains(Math.sqrt(-1))")) << "NaN equals nothing";
    // The clear() drops whatever the NaN insert left behind. Removing 1 from 1, 2, 3 then moves
    // the 3 into slot 0 and leaves 3, 2.
    run ("s.clear(); s.insert(1); s.insert(2); s.insert(3); s.remove(1);");

    // With false the buffer spans just the used slots; with true it spans the whole storage of
    // 128, which shows what lies behind the count.
    EXPECT_EQ (eval ("s.asBuffer(false).length").toString(), "2");
    EXPECT_EQ ((double) eval ("s.asBuffer(false)[0]"), 3.0) << "the third moved into slot 0";
    EXPECT_EQ ((double) eval ("s.asBuffer(false)[1]"), 2.0);
    EXPECT_EQ ((double) eval ("s.asBuffer(true)[2]"), 0.0) << "the old last slot is zeroed";
    EXPECT_EQ ((int) eval ("s.asBuffer(true).length"), 128);

    struct Case { const char* expression; bool expected; };
    // The rows run in order on one stack that holds 3, 2 at the start, so they can't be reordered.
    // clear() tells whether there was anything to clear, hence true and then false.
    const Case cases[] = {
        { "s.removeElement(-1)", false },
        { "s.removeElement(s.size())", false },
        { "s.contains(2)", true },
        { "s.contains(4)", false },
        { "s.remove(4)", false },
        { "s.removeElement(0) && s.size() == 1", true },
        { "s.clear()", true },
        { "s.clear()", false },
        { "s.isEmpty()", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ ((bool) eval (c.expression), c.expected) << c.expression;
}

TEST_F (UnorderedStackScript, AFullStackRefusesTheNextInsertAndIndexReadsAreClamped)
{
    // 128 attempts with the values 1 to 128. The storage has 128 slots but takes 127 elements, so
    // slot 126 holds 127 and slot 127 stays zero.
    run ("var results = []; for (i = 0; i < 128; i++) results.push(s.insert(i + 1));");
    EXPECT_EQ ((int) eval ("s.size()"), 127);
    EXPECT_TRUE ((bool) eval ("results[126]")) << "the 127th element is taken";
    EXPECT_FALSE ((bool) eval ("results[127]")) << "the 128th is refused, not overwritten and uncounted";
    EXPECT_FALSE ((bool) eval ("s.contains(128)"));
    EXPECT_EQ ((double) eval ("s.asBuffer(true)[127]"), 0.0);

    // Index reads are clamped to the storage, 0 to 127, and not to the count.
    EXPECT_EQ ((double) eval ("s[500]"), 0.0) << "reads slot 127";
    EXPECT_EQ ((double) eval ("s[-3]"), 1.0) << "reads slot 0";
    EXPECT_EQ ((double) eval ("s[126]"), 127.0);

    // The assignment puts a message on the console but does not stop the script, as run() requires
    // success; the slot keeps its value.
    run ("s[0] = 99;");
    EXPECT_EQ ((double) eval ("s[0]"), 1.0);
    EXPECT_TRUE (p.saw ("Can't assign via index"));

    // A buffer must be longer than the count; an equal length is refused without a message.
    run ("s.clear(); s.insert(5); s.insert(6); const var b2 = Buffer.create(2); const var b3 = Buffer.create(3); b3[2] = 9;");
    // With two elements, a buffer of length 2 is refused and one of length 3 is taken.
    EXPECT_FALSE ((bool) eval ("s.copyTo(b2)"));
    EXPECT_TRUE ((bool) eval ("s.copyTo(b3)"));
    // The 9 written to the last slot beforehand is gone: the part behind the copied elements is
    // zeroed.
    EXPECT_EQ (eval ("[b3[0], b3[1], b3[2]]").toString(), juce::var (juce::Array<juce::var> { 5, 6, 0 }).toString());
}

// The same stored event is looked up with off under one comparison after another. Both have note
// 60 and channel 1, but differ in type and velocity, so the answer depends on the mode alone.
TEST_F (UnorderedStackScript, EventStacksCompareByTheChosenModeOrAFunction)
{
    run ("s.setIsEventStack(true, s.EventId);"
         "h.setType(h.NoteOn); h.setNoteNumber(60); h.setVelocity(100); h.setChannel(1);"
         "off.setType(off.NoteOff); off.setNoteNumber(60); off.setChannel(1);");
    EXPECT_TRUE ((bool) eval ("s.insert(h)"));
    EXPECT_FALSE ((bool) eval ("s.insert(h)")) << "a bitwise duplicate, whatever the mode";
    EXPECT_FALSE ((bool) eval ("s.insert(5)")) << "not a message holder";
    EXPECT_TRUE ((bool) eval ("s.contains(off)")) << "same event id (both 0)";

    // Choosing another comparison keeps the stored events; the later lookups find h without a new
    // insert.
    run ("s.setIsEventStack(true, s.BitwiseEqual);");
    EXPECT_FALSE ((bool) eval ("s.contains(off)"));

    // A number that is no mode is reported and the BitwiseEqual set just before stays in force, so
    // the answer is still false.
    run ("s.setIsEventStack(true, 7);");
    EXPECT_TRUE (p.saw ("eventCompareFunction is not a valid compare constant"));
    EXPECT_FALSE ((bool) eval ("s.contains(off)")) << "the previous comparison stays";

    run ("s.setIsEventStack(true, s.NoteNumberAndChannel);");
    EXPECT_TRUE ((bool) eval ("s.contains(off)"));
    run ("s.setIsEventStack(true, s.EqualData);");
    // Not even the event that is in the stack is found in this mode.
    EXPECT_FALSE ((bool) eval ("s.contains(h)")) << "EqualData never matches";

    // A function gets the stored event first and the one searched for second, both as message
    // holders, and its result decides the match.
    run ("s.setIsEventStack(true, function(stored, given) { return stored.getNoteNumber() == given.getNoteNumber(); });");
    EXPECT_TRUE ((bool) eval ("s.contains(off)"));
    // Only the note number is set here, so the velocity of 100 read below can only come from the
    // removed event.
    run ("const var out = Engine.createMessageHolder(); out.setNoteNumber(60);");
    EXPECT_TRUE ((bool) eval ("s.removeIfEqual(out)"));
    EXPECT_EQ ((int) eval ("out.getVelocity()"), 100) << "the removed event is written into the holder";
    EXPECT_TRUE ((bool) eval ("s.isEmpty()"));

    // Copying into a list fills it with message holders, whose methods the script can call.
    run ("s.insert(h); var list = []; s.copyTo(list);");
    EXPECT_EQ ((int) eval ("list.length"), 1);
    EXPECT_EQ ((int) eval ("list[0].getNoteNumber()"), 60);
    // The stack holds one event, so index 0 is written into the holder and index 1 is refused.
    EXPECT_TRUE ((bool) eval ("s.storeEvent(0, out) && out.getVelocity() == 100"));
    EXPECT_FALSE ((bool) eval ("s.storeEvent(1, out)"));
    EXPECT_FALSE ((bool) eval ("s.storeEvent(0, 5)"));
    EXPECT_TRUE (p.saw ("holder must be a MessageHolder"));

    // The float storage is kept for the switch back.
    run ("s.setIsEventStack(false, 0); s.insert(3);");
    run ("s.setIsEventStack(true, 0);");
    EXPECT_EQ ((int) eval ("s.size()"), 1);
    // Back in float mode, the 3 inserted before the switch is still in slot 0.
    run ("s.setIsEventStack(false, 0);");
    EXPECT_EQ ((double) eval ("s[0]"), 3.0);
}

TEST_F (UnorderedStackScript, MisuseIsReportedAndAnswersFalse)
{
    // The statements put the answer into Test.r, so that execute() can run them and eval() can
    // read the result afterwards.
    struct Case { const char* statements; const char* message; };
    const Case cases[] = {
        { "s.setIsEventStack(false, 0); Test.r = s.removeIfEqual(h);", "removeIfEqual does not work with float number stack" },
        { "s.setIsEventStack(false, 0); Test.r = s.storeEvent(0, h);", "storeEvent does not work with float number stack" },
        { "s.setIsEventStack(true, 0); Test.r = s.copyTo(Buffer.create(4));", "Can't copy event stack to buffer" },
        { "s.setIsEventStack(true, 0); Test.r = s.copyTo(5);", "No valid container" },
        { "const var other = Engine.createUnorderedStack(); s.setIsEventStack(true, 0); Test.r = s.copyTo(other);", "No valid container" },
        { "s.setIsEventStack(true, 0); Test.r = typeof s.asBuffer(true) == \"object\" ? false : true;", "Can't use asBuffer on a stack for events" },
    };

    for (const auto& c : cases)
    {
        // A new processor for each row, because saw() would also find a message left by an earlier
        // one.
        StackProcessor fresh;
        ASSERT_TRUE (fresh.compile ("const var s = Engine.createUnorderedStack(); const var h = Engine.createMessageHolder();"
                                    "const var Test = {};").wasOk());
        const auto r = fresh.execute (c.statements);
        // Misuse is reported on the console but does not abort the script.
        ASSERT_TRUE (r.wasOk()) << c.statements << ": " << r.getErrorMessage();
        // The asBuffer row turns a result of type "object" into false, so it asks for an object
        // even in event mode.
        EXPECT_FALSE ((bool) fresh.eval ("Test.r")) << c.statements;
        EXPECT_TRUE (fresh.saw (c.message)) << c.statements;
    }

    run ("const var a = Engine.createUnorderedStack(); const var b = Engine.createUnorderedStack(); a.insert(1); a.insert(2); b.insert(7);");
    // The copy replaces the target's content: b held a 7 and ends with the two elements of a.
    EXPECT_TRUE ((bool) eval ("a.copyTo(b)"));
    EXPECT_EQ (eval ("b.size()").toString(), "2");
    EXPECT_EQ ((double) eval ("b[1]"), 2.0);
}

// The debugger sees the stack as a parent with one child for each used float slot. A child is tied
// to a slot number, not to the value it held when it was created.
TEST_F (UnorderedStackScript, TheDebuggerShowsOneLiveEntryPerCountedFloat)
{
    run ("s.insert(1.5); s.insert(2.5); s.insert(3.5);");
    // A plain pointer is enough, since the script constant s keeps the stack alive.
    auto* stack = getDebugableObject (eval ("s"));
    ASSERT_NE (stack, nullptr);
    EXPECT_EQ (stack->getDebugValue(), "Used: 3");
    ASSERT_EQ (stack->getNumChildElements(), 3);

    // The reference-counted pointers hold on to the entries, so they can be read again after the
    // stack has changed.
    DebugInformationBase::Ptr first (stack->getChildElement (0)), last (stack->getChildElement (2));
    ASSERT_NE (first, nullptr);
    // %PARENT% is a placeholder for the name of the object that contains the entry.
    EXPECT_EQ (first->getTextForName(), "%PARENT%[0]");
    EXPECT_EQ (first->getTextForValue(), "1.5");
    EXPECT_EQ (last->getTextForValue(), "3.5");
    EXPECT_EQ (DebugInformationBase::Ptr (stack->getChildElement (3)), nullptr);
    EXPECT_EQ (DebugInformationBase::Ptr (stack->getChildElement (-1)), nullptr);

    // The 3.5 moves from slot 2 into slot 0 and slot 2 is zeroed, while the two entries made
    // earlier still point to slots 0 and 2.
    run ("s.removeElement(0);");
    EXPECT_EQ (stack->getNumChildElements(), 2);
    EXPECT_EQ (first->getTextForValue(), "3.5") << "an entry reads its slot each time it is shown";
    EXPECT_EQ (last->getTextForValue(), "0.0") << "the old last slot, zeroed";

    // In event mode the value text counts events; the entries stay those of the float storage
    // that index reads show.
    run ("s.setIsEventStack(true, 0); h.setNoteNumber(60); s.insert(h); h.setNoteNumber(61); s.insert(h); h.setNoteNumber(62); s.insert(h);");
    EXPECT_EQ (stack->getDebugValue(), "Used: 3");
    // Three events are counted above, but two floats are left, and the children follow the floats.
    EXPECT_EQ (stack->getNumChildElements(), 2);
    EXPECT_EQ (first->getTextForValue(), "3.5");
}

// An entry does not keep its stack alive. Once the stack is gone, it has to answer undefined and
// not read the old slot.
TEST (UnorderedStackDebugger, AnEntryThatOutlivesItsStackReadsNothing)
{
    StackProcessor p;
    juce::ReferenceCountedObjectPtr<ScriptUnorderedStack> stack (new ScriptUnorderedStack (&p));
    ASSERT_TRUE (stack->insert (0.25));
    DebugInformationBase::Ptr entry (stack->getChildElement (0));
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ ((double) entry->getTextForValue().getDoubleValue(), 0.25);

    // This was the last reference, so the stack is destroyed here.
    stack = nullptr;
    EXPECT_EQ (entry->getTextForValue(), juce::var::undefined().toString());
    EXPECT_TRUE (dynamic_cast<DebugInformation*> (entry.get())->getVariantCopy().isUndefined());
}

// Goes through the calls used while audio runs and counts heap allocations. All that may allocate,
// such as holders, their script values and the test macros, is kept outside the counted block.
TEST (UnorderedStackRealtime, InsertRemoveAndLookupsAllocateNothing)
{
    // Both stacks work without a processor behind them.
    ScriptUnorderedStack floats (nullptr), events (nullptr);
    events.setIsEventStack (true, (int) ScriptUnorderedStack::BitwiseEqual);

    juce::ReferenceCountedArray<ScriptingMessageHolder> holders;

    // 130 events are more than the 127 that fit, so refused inserts are measured as well. Notes
    // repeat after 128, but the timestamp makes each event different bit by bit.
    for (int i = 0; i < 130; ++i)
    {
        auto* h = holders.add (new ScriptingMessageHolder (nullptr));
        h->setMessage (QuorEvent (QuorEvent::Type::NoteOn, (uint8_t) (i % 128), 100, 1));
        h->setTimestamp (i);
    }

    juce::Array<juce::var> holderValues;

    // Wrapped in advance, so the counted loops can pass them by reference.
    for (auto* h : holders)
        holderValues.add (juce::var (h));

    int numAllocations = 0;
    int numInserted = 0;
    {
        test::ScopedAllocationCounter counter;

        // Three rounds show that a cleared stack is filled again without new storage.
        for (int round = 0; round < 3; ++round)
        {
            for (int i = 0; i < 130; ++i)
            {
                numInserted += floats.insert (juce::var ((double) i)) ? 1 : 0;
                numInserted += events.insert (holderValues.getReference (i)) ? 1 : 0;
            }

            // The even numbers 0 to 126 are found and removed, which leaves 63 elements; 128 was
            // refused on insert, so this step also measures a miss.
            for (int i = 0; i < 130; i += 2)
            {
                floats.contains (juce::var ((double) i));
                floats.remove (juce::var ((double) i));
                events.contains (holderValues.getReference (i));
                events.removeIfEqual (holderValues.getReference (i));
            }
            floats.removeElement (3);
            events.removeElement (3);
            // An index beyond the storage goes through the clamped read.
            floats.getAssignedValue (200);
            floats.clear();
            events.clear();
        }

        numAllocations = counter.getNumAllocations();
    }

    EXPECT_EQ (numAllocations, 0);
    // Three rounds, two stacks and 127 accepted inserts each make 762. This also proves that the
    // counted loops did real work.
    EXPECT_EQ (numInserted, 3 * 2 * 127);
}

} // namespace
} // namespace quor
