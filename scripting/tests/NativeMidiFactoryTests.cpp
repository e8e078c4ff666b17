// The built-in MIDI processors' factory and common base: the type table behind the MIDI
// chain's own four types, parameter names, the event dispatch, thrown messages, the restore
// order and the round trip of a tree that holds all seven.

#include "NativeMidiTestSupport.h"
#include "core/processors/MidiProcessorChainFactoryType.h"
#include "scripting/content/ScriptButton.h"
#include "scripting/content/ScriptSlider.h"
#include "scripting/content/ScriptingApiContent.h"
#include "scripting/native_midi/HardcodedScriptFactoryType.h"

namespace quor::native_midi_test::factory_tests
{
using F = NativeMidiFixture;
using T = QuorEvent::Type;

// The enum values become the id suffixes in the round-trip test: legato gives "m4", ccSwapper "m5"
// and so on up to "m10" for midiMuter. The arpeggiator is not in this list, which is why that test
// counts seven processors and not eight.
const TypeIndex builtTypes[] = { TypeIndex::legato, TypeIndex::ccSwapper, TypeIndex::releaseTrigger, TypeIndex::ccToNote,
                                 TypeIndex::channelFilter, TypeIndex::channelSetter, TypeIndex::midiMuter };

TEST (NativeMidiFactory, TheChainListsItsOwnFourTypesThenTheEightBuiltInOnes)
{
    F f;
    auto* factory = f.synth->getMidiProcessorChain()->getFactoryType();

    struct Row { const char* type; const char* name; const char* description; };
    // A row's position is the index the chain must give that type, so the order here is part of
    // the check. A null description means that only the names and the index are compared and no
    // processor is created, as three of the chain's own types cannot be created.
    const Row expected[] = {
        { "ScriptProcessor", "Script Processor", nullptr },
        { "Transposer", "Transposer", nullptr },
        { "MidiPlayer", "MIDI Player", nullptr },
        { "ChokeGroupProcessor", "Choke Group Processor", nullptr },
        { "LegatoWithRetrigger", "Legato with Retrigger", "Enables monophonic mode and retriggers the pressed key if there was a key release. " },
        { "CCSwapper", "CC Swapper", "Swaps two control change numbers." },
        { "ReleaseTrigger", "Release Trigger", "Allows release trigger functionality with a time variant decrease of the velocity. " },
        { "CC2Note", "MIDI CC to Note Generator", "deprecated" },
        { "ChannelFilter", "MIDI Channel Filter", "Filters messages that do not fit the given channel." },
        { "ChannelSetter", "MIDI Channel Setter", "Changes the MIDI channel of every incoming message." },
        { "MidiMuter", "MidiMuter", "Mutes the incoming note-on messages, but leaves everything else through." },
        { "Arpeggiator", "Arpeggiator", nullptr },
    };

    const auto& names = factory->getTypeNames();
    // At least this many names are required because the loop indexes names by row; further types
    // after the last row would not fail the test.
    ASSERT_GE (names.size(), (int) std::size (expected));

    for (int i = 0; i < (int) std::size (expected); ++i)
    {
        SCOPED_TRACE (expected[i].type);
        EXPECT_EQ (names[i].type.toString(), expected[i].type);
        EXPECT_EQ (names[i].name, expected[i].name);
        // The reverse lookup must lead back to the same row, so a type name listed twice would
        // fail at one of its two rows.
        EXPECT_EQ (factory->getProcessorTypeIndex (expected[i].type), i);

        if (expected[i].description == nullptr)
            continue;

        // The factory returns a raw pointer that the caller owns, hence the unique_ptr. The "p"
        // passed in becomes the id, while the display name stays that of the type.
        std::unique_ptr<Processor> p (factory->createProcessor (i, "p"));
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getType().toString(), expected[i].type);
        EXPECT_EQ (p->getName(), expected[i].name);
        EXPECT_EQ (p->getDescription(), expected[i].description) << "the description, trailing blank included";
        EXPECT_EQ (p->getId(), "p");
    }

    // The built-in factory itself takes the chain's indexes 4 to 11 and nothing else.
    HardcodedScriptFactoryType builtIn (f.synth.get());
    EXPECT_EQ (builtIn.getTypeNames().size(), 8);

    // The values sit around the valid range: eight types from index 4 on end at 4 + 8 - 1 = 11, so
    // 3 and 12 are the nearest indexes that must give null.
    for (int index : { -1, 0, 3, 12, 100 })
        EXPECT_EQ (builtIn.createProcessor (index, "x"), nullptr) << index;

    // Index 4 is the chain's numbering, not the position in the factory's own list, where the
    // legato type would be at 0.
    std::unique_ptr<Processor> legato (builtIn.createProcessor (4, "x"));
    EXPECT_EQ (legato->getType().toString(), "LegatoWithRetrigger");
}

TEST (NativeMidiFactory, TypesThatAreNotBuiltCreateNothingAndSaySo)
{
    F f;
    auto* factory = f.synth->getMidiProcessorChain()->getFactoryType();

    for (const auto* type : { "Transposer", "MidiPlayer", "ChokeGroupProcessor" })
    {
        // The creation has to come before the console is read, since the attempt itself writes the
        // message.
        EXPECT_EQ (factory->createProcessor (factory->getProcessorTypeIndex (type), "x"), nullptr) << type;
        // The console is a list of strings, and contains on such a list compares whole entries:
        // the message must be exactly this text, with nothing before or after it.
        EXPECT_TRUE (f.takeConsole().contains (juce::String (type) + " is not available in this build")) << type;
    }
}

TEST (NativeMidiFactory, ParameterNamesAreTheComponentNamesInOrder)
{
    F f;

    const std::pair<TypeIndex, juce::StringArray> expected[] = {
        { TypeIndex::legato, {} },
        { TypeIndex::ccSwapper, { "FirstCC", "SecondCC" } },
        { TypeIndex::releaseTrigger, { "TimeAttenuate", "Time", "TimeTable" } },
        { TypeIndex::ccToNote, { "Bypass", "ccSelector" } },
        { TypeIndex::channelFilter, { "channelNumber", "mpeStart", "mpeEnd" } },
        { TypeIndex::channelSetter, { "channelNumber" } },
        { TypeIndex::midiMuter, { "ignoreButton", "fixStuckNotes" } },
    };

    for (const auto& [type, names] : expected)
    {
        // Every processor goes into the same chain, so the enum value in the id keeps the ids
        // apart.
        auto* p = f.add (type, "p" + juce::String ((int) type));
        ASSERT_NE (p, nullptr);
        SCOPED_TRACE (p->getType().toString());

        // Here each component is also a parameter, so both counts match the list. For legato both
        // are 0 and the loop below does not run.
        EXPECT_EQ (p->getNumParameters(), names.size());
        EXPECT_EQ (p->getContent()->getNumComponents(), names.size());

        for (int i = 0; i < names.size(); ++i)
        {
            // The qualified call reads the name held by the Processor base even where a derived
            // class overrides the method; the next two checks then tie that name to the component
            // and to the lookup by name.
            EXPECT_EQ (p->Processor::getAttributeId (i).toString(), names[i]) << "the declared parameter name";
            EXPECT_EQ (p->getContent()->getComponentAt (i)->getName().toString(), names[i]);
            EXPECT_EQ (p->getAttributeIndex (names[i]), i);
        }
    }
}

/** A processor with three controls that records its callbacks (and throws on request). */
struct RecordingProcessor : public HardcodedScriptProcessor
{
    RecordingProcessor (MainController* mc, const juce::String& id) : HardcodedScriptProcessor (mc, id, nullptr) {}

    juce::Identifier getType() const override { return "RecordingProcessor"; }
    juce::String getDescription() const override { return "records"; }

    // Runs once from initialise and again on each restore, so it has to work when the controls
    // already exist. The order of the calls fixes the attribute indexes: A is 0, B is 1, C is 2.
    void onInit() override
    {
        ++numInits;
        addKnob ("A", 0, 0);
        addButton ("B", 0, 50);
        addKnob ("C", 0, 100);
    }

    void onNoteOn() override
    {
        // The call is logged and the velocity set before the possible throw, so a test can tell
        // that the callback ran and that its change outlived the exception.
        calls.add ("onNoteOn");
        Message->setVelocity (10);

        if (throwInNoteOn)
            throw juce::String ("boom");
    }

    void onNoteOff() override { calls.add ("onNoteOff"); }
    void onController() override { calls.add ("onController"); }
    void onAllNotesOff() override { calls.add ("onAllNotesOff"); }
    void onTimer (int offset) override { calls.add ("onTimer " + juce::String (offset)); }

    // Name and value are logged together, so one string comparison checks the order, the target
    // and the restored value, as in "onControl C 0.25".
    void onControl (ScriptComponent* c, const juce::var& value) override
    {
        calls.add ("onControl " + c->getName().toString() + " " + value.toString());

        if (throwInControl)
            throw juce::String ("control boom");
    }

    juce::StringArray calls;
    int numInits = 0;
    bool throwInNoteOn = false, throwInControl = false;
};

TEST (NativeMidiBase, EachEventTypeReachesItsCallbackAndForeignTimerEventsPassUntouched)
{
    MainController mc;
    RecordingProcessor p (&mc, "rec");
    // onInit is virtual and could not reach this class from the base constructor, so the controls
    // exist only after this separate call.
    p.initialise();
    // Gives the processor timer slot 1. Of the two timer cases below, the one for slot 1 must
    // arrive and be consumed, and the one for slot 2 must be left alone.
    p.setTimerIndex (1);

    struct Case { QuorEvent event; const char* call; bool ignoredAfter; };
    auto timer = [] (int slot, int timestamp)
    {
        // A timer event carries its slot in the channel argument; the timestamp is what onTimer
        // receives as its offset.
        auto e = F::event (T::TimerEvent, 0, 0, slot, timestamp);
        return e;
    };

    // Pitch bend and aftertouch share onController with real controllers. A null call means that
    // no callback at all may run, as for a program change.
    const Case cases[] = {
        { F::noteOn (60, 100, 5, 1), "onNoteOn", false },
        { F::noteOff (60, 6, 1), "onNoteOff", false },
        { F::controller (7, 3, 7), "onController", false },
        { F::event (T::PitchBend, 0, 64, 1, 8), "onController", false },
        { F::event (T::Aftertouch, 60, 9, 1, 9), "onController", false },
        { F::event (T::AllNotesOff, 0, 0, 1, 10), "onAllNotesOff", false },
        { timer (1, 300), "onTimer 300", true },
        { timer (2, 300), nullptr, false },
        { F::event (T::ProgramChange, 3, 0, 1, 11), nullptr, false },
    };

    for (const auto& c : cases)
    {
        // Processing changes the event in place, so each case works on a copy, and a second copy
        // keeps the state from before.
        auto e = c.event;
        const auto before = e;
        p.calls.clear();
        p.processQuorEvent (e);

        SCOPED_TRACE (describe (c.event));
        EXPECT_EQ (p.calls.joinIntoString (","), c.call != nullptr ? juce::String (c.call) : juce::String());
        EXPECT_EQ (e.isIgnored(), c.ignoredAfter);

        if (c.call == nullptr)
        {
            EXPECT_EQ (e.getRawTimestampWord(), before.getRawTimestampWord()) << "a foreign event passes untouched";
        }
    }

    // Each event above was a local of its loop pass, so a pointer kept after processing would
    // dangle.
    EXPECT_EQ (p.getCurrentEvent(), nullptr) << "no event outside processing";
}

TEST (NativeMidiBase, AThrownMessageReachesTheConsoleAndTheEventGoesOnAsChanged)
{
    F f;
    // This class is not in the factory, so f.add cannot make it; initialising, adding to the chain
    // and preparing are done by hand. The chain's handler owns it afterwards, so it is not deleted
    // here.
    auto* p = new RecordingProcessor (&f.mc, "rec");
    p->initialise();
    f.synth->getMidiProcessorChain()->getHandler()->add (p, nullptr);
    p->prepareToPlay (F::rate, F::blockSize);
    p->throwInNoteOn = true;

    const auto passed = f.renderPassed ({ F::noteOn (60, 100, 0, 1) });
    ASSERT_EQ (passed.size(), 1u);
    EXPECT_EQ (passed[0].getVelocity(), 10) << "the change made before the throw stays";

    auto lines = f.takeConsole().joinIntoString ("\n");
    EXPECT_TRUE (lines.contains ("rec: thrown in a native callback: boom")) << lines;

    // onControl on the message thread: written at once.
    p->throwInControl = true;
    // No block is rendered between this call and reading the console, so the message has to be
    // there as soon as setAttribute returns.
    p->setAttribute (0, 2.0f, dispatch::DispatchType::dontDispatch);
    lines = f.takeConsole().joinIntoString ("\n");
    EXPECT_TRUE (lines.contains ("rec: thrown in a native callback: control boom")) << lines;
}

TEST (NativeMidiBase, ARestoreRunsOnInitThenOnControlOncePerComponentInOrderWithTheRestoredValues)
{
    MainController mc;
    RecordingProcessor source (&mc, "rec");
    source.initialise();

    source.setAttribute (0, 3.0f, dispatch::DispatchType::dontDispatch);
    source.setAttribute (1, 1.0f, dispatch::DispatchType::dontDispatch);
    source.setAttribute (2, 0.25f, dispatch::DispatchType::dontDispatch);
    const auto tree = source.saveToValueTree();

    RecordingProcessor restored (&mc, "rec");
    restored.initialise();
    // Drops whatever initialise logged, so that the list compared below holds the calls of the
    // restore alone.
    restored.calls.clear();
    restored.loadFromValueTree (tree);

    // One run from initialise and one from the restore.
    EXPECT_EQ (restored.numInits, 2);
    EXPECT_EQ (restored.calls, juce::StringArray ({ "onControl A 3.0", "onControl B 1.0", "onControl C 0.25" })) << restored.calls.joinIntoString (",") << "\n" << tree.toXmlString();
    EXPECT_EQ (restored.getAttribute (0), 3.0f);
    // Three more controls from the second onInit would make six.
    EXPECT_EQ (restored.getContent()->getNumComponents(), 3) << "onInit hands the existing components back";
    EXPECT_EQ (restored.saveToValueTree().toXmlString(), tree.toXmlString());
}

TEST (NativeMidiBase, ARestoreWithUnknownMissingOrDamagedControlsKeepsWorking)
{
    MainController mc;
    RecordingProcessor p (&mc, "rec");
    p.initialise();
    p.setAttribute (0, 5.0f, dispatch::DispatchType::dontDispatch);
    auto tree = p.saveToValueTree();

    // An unknown control is ignored and a missing one takes its default.
    auto values = tree.getChildWithName ("Content");
    ASSERT_TRUE (values.isValid());
    // A ValueTree is a shared handle: without the copy, the new id would rename the saved entry of
    // A itself. For the same reason, edits made through values show up in tree.
    auto unknown = values.getChild (0).createCopy();
    unknown.setProperty ("id", "NoSuchKnob", nullptr);
    values.appendChild (unknown, nullptr);
    values.removeChild (values.getChildWithProperty ("id", "C"), nullptr);

    p.calls.clear();
    p.loadFromValueTree (tree);
    // One call each for A, B and C: the unknown entry adds none, and C gets its call although its
    // saved value is gone.
    EXPECT_EQ (p.calls.size(), 3);
    EXPECT_EQ (p.getAttribute (0), 5.0f);
    EXPECT_EQ (p.getContent()->getNumComponents(), 3);

    // A damaged "Content" (a child that is no control) is refused and reported; the controls stay.
    values.appendChild (juce::ValueTree ("Bogus"), nullptr);
    p.calls.clear();
    p.loadFromValueTree (tree);
    EXPECT_EQ (p.getAttribute (0), 5.0f);
    EXPECT_EQ (p.calls.size(), 3) << "onControl still brings the state in line";

    // A non-finite saved value reads as 0, as every restored control value does.
    values.removeChild (values.getChildWithName ("Bogus"), nullptr);
    // The bogus child has to be gone first; with it the whole content would be refused, A would
    // stay at 5 and the NaN would not be read.
    values.getChildWithProperty ("id", "A").setProperty ("value", std::numeric_limits<double>::quiet_NaN(), nullptr);
    p.loadFromValueTree (tree);
    EXPECT_EQ (p.getAttribute (0), 0.0f);

    juce::StringArray console;
    // The messages of all three restores are collected here at once, as nothing drained the
    // console before.
    mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { console.add (m.text); });
    EXPECT_TRUE (console.joinIntoString ("\n").contains ("rec: the saved control values are refused")) << console.joinIntoString ("\n");
}

// Searches depth first and returns the first match, the given node included. Without a match the
// result is an invalid tree, on which looking up a child gives another invalid tree with no
// children.
juce::ValueTree findMidiChain (const juce::ValueTree& tree)
{
    if (tree["Type"].toString() == "MidiProcessorChain")
        return tree;

    for (auto child : tree)
        if (auto found = findMidiChain (child); found.isValid())
            return found;

    return {};
}

TEST (NativeMidiFactory, ATreeWithAllSevenSavesRestoresAndSavesTheSameXml)
{
    F f;

    for (auto type : builtTypes)
        ASSERT_NE (f.add (type, "m" + juce::String ((int) type)), nullptr);

    auto* chain = f.synth->getMidiProcessorChain();
    // Finds the processor by id, not by position. An id that matches none changes nothing and
    // reports nothing, so the ids below must follow the enum values.
    auto set = [&] (const char* id, int index, float value)
    {
        for (int i = 0; i < chain->getHandler()->getNumProcessors(); ++i)
            if (auto* p = chain->getHandler()->getProcessor (i); p->getId() == id)
                p->setAttribute (index, value, dispatch::DispatchType::dontDispatch);
    };

    set ("m5", 0, 1.0f);   // FirstCC
    set ("m5", 1, 11.0f);  // SecondCC
    set ("m6", 0, 1.0f);   // TimeAttenuate
    set ("m6", 1, 2.5f);   // Time
    set ("m7", 1, 64.0f);  // ccSelector
    set ("m8", 0, 3.0f);   // channelNumber
    set ("m8", 1, 4.0f);   // mpeStart
    set ("m9", 0, 9.0f);   // channelNumber
    set ("m10", 0, 1.0f);  // ignoreButton

    const auto saved = f.synth->saveToValueTree();
    ASSERT_EQ (findMidiChain (saved).getChildWithName ("ChildProcessors").getNumChildren(), 7);

    // A second synth on the same controller starts with its own empty chain, so the seven
    // processors counted below come from the tree.
    RoundRobinTestSynth other (&f.mc, "Sine", 16);
    other.loadFromValueTree (saved);
    EXPECT_EQ (other.getMidiProcessorChain()->getHandler()->getNumProcessors(), 7);
    // The MIDI chain's part (the test synth's own envelope is no registered module type).
    EXPECT_EQ (findMidiChain (other.saveToValueTree()).toXmlString(), findMidiChain (saved).toXmlString());
}

TEST (NativeMidiFactory, ATreeNamingTypesThatAreNotBuiltLoadsEverythingElse)
{
    F f;
    f.add (TypeIndex::ccSwapper, "Swapper");
    auto saved = f.synth->saveToValueTree();
    auto children = findMidiChain (saved).getChildWithName ("ChildProcessors");
    ASSERT_TRUE (children.isValid());

    for (const auto* type : { "MidiPlayer", "Transposer", "NoSuchMidiType" })
    {
        // Each node is inserted at the front, so from the second pass on child 0 is the node added
        // before; its type and id are overwritten anyway. The final order is NoSuchMidiType,
        // Transposer, MidiPlayer, Swapper, so the load must get past three failures to reach the
        // one it can create.
        auto node = children.getChild (0).createCopy();
        node.setProperty ("Type", type, nullptr);
        node.setProperty ("ID", juce::String (type) + "1", nullptr);
        children.addChild (node, 0, nullptr);
    }

    // Empties the console so that the messages checked below come from the load.
    f.takeConsole();
    RoundRobinTestSynth other (&f.mc, "Sine", 16);
    other.loadFromValueTree (saved);

    auto* chain = other.getMidiProcessorChain();
    ASSERT_EQ (chain->getHandler()->getNumProcessors(), 1);
    EXPECT_EQ (chain->getHandler()->getProcessor (0)->getId(), "Swapper");

    const auto console = f.takeConsole().joinIntoString ("\n");
    EXPECT_TRUE (console.contains ("MidiPlayer is not available in this build")) << console;
    EXPECT_TRUE (console.contains ("Transposer is not available in this build")) << console;
}

} // namespace quor::native_midi_test::factory_tests
