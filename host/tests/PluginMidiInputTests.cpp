// The VST3 takes MIDI: a host sees an event input and sends controllers through it, and a
// controller mapped by the plug-in's MIDI automation moves its control.
#include "PluginUnderTest.h"

#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

using namespace acceptance;

namespace
{
/** The plug-in's state with one MIDI automation entry: controller 20 sets "Dry Wet Mix"
    (the interface control "knbMix", 0 to 100 %). */
juce::MemoryBlock stateWithMixOnController20 (const juce::MemoryBlock& hostState)
{
    const auto bytes = pluginBytesOf (hostState);
    auto state = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());

    juce::ValueTree entry ("Controller");
    entry.setProperty ("Controller", 20, nullptr);
    entry.setProperty ("Processor", "Interface", nullptr);
    entry.setProperty ("MacroIndex", -1, nullptr);
    entry.setProperty ("Start", 0.0, nullptr);
    entry.setProperty ("End", 100.0, nullptr);
    entry.setProperty ("FullStart", 0.0, nullptr);
    entry.setProperty ("FullEnd", 100.0, nullptr);
    entry.setProperty ("Skew", 1.0, nullptr);
    entry.setProperty ("Interval", 1.0, nullptr);
    entry.setProperty ("Converter", "", nullptr);
    entry.setProperty ("Attribute", "knbMix", nullptr);
    entry.setProperty ("Inverted", false, nullptr);

    juce::ValueTree automation ("MidiAutomation");
    automation.appendChild (entry, nullptr);
    state.removeChild (state.getChildWithName ("MidiAutomation"), nullptr);
    state.appendChild (automation, nullptr);

    juce::MemoryBlock pluginBytes;
    juce::MemoryOutputStream out (pluginBytes, false);
    state.writeToStream (out);
    out.flush();
    return hostStateWith (pluginBytes);
}

/** One block with a note on, the controller and the note's end, all on one channel: the
    controller travels through the parameter the plug-in's MIDI mapping names for it, the notes
    as events beside it. */
void sendController (juce::AudioPluginInstance& p, int controller, int value, int channel = 1)
{
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (channel, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (channel, controller, value), 10);
    midi.addEvent (juce::MidiMessage::noteOff (channel, 60), 400);
    p.processBlock (block, midi);
}
} // namespace

// Fault mended: the VST3 was built without an event input, so no host could send it notes or
// controllers although the plug-in says it accepts MIDI.
TEST (PluginInHost, HasAMidiInputThroughWhichAControllerMovesItsLearnedControl)
{
    PluginUnderTest plugin;
    auto& p = plugin.instance();
    EXPECT_TRUE (p.acceptsMidi()) << "the VST3 has an event input bus";
    EXPECT_FALSE (p.producesMidi());

    plugin.restoreHostState (stateWithMixOnController20 (plugin.saveHostState()));
    plugin.prepare (48000.0, 512);

    auto* mix = plugin.parameter ("knbMix");
    ASSERT_NE (mix, nullptr);
    ASSERT_NEAR (mix->getValue(), 1.0f, 1.0e-3f) << "100 % by default";

    for (const auto& [value, expected] : { std::pair { 0, 0.0f }, std::pair { 127, 1.0f }, std::pair { 64, 64.0f / 127.0f } })
    {
        SCOPED_TRACE ("controller value " + juce::String (value));
        sendController (p, 20, value);
        EXPECT_TRUE (quor::test::pumpUntil ([&, wanted = expected] { return std::abs (mix->getValue() - wanted) < 0.011f; }, 10000))
            << "the host reads " << mix->getValue();
    }

}

// The wrapper's controller stand-ins are one per controller number, not one per channel and
// controller, yet a controller sent on any channel, among notes, still moves its learned control.
TEST (PluginInHost, AControllerOnAnyChannelAmongNotesMovesItsLearnedControl)
{
    PluginUnderTest plugin;
    auto& p = plugin.instance();
    plugin.restoreHostState (stateWithMixOnController20 (plugin.saveHostState()));
    plugin.prepare (48000.0, 512);

    auto* mix = plugin.parameter ("knbMix");
    ASSERT_NE (mix, nullptr);

    struct Case { int channel, value; };

    for (const auto& c : { Case { 1, 0 }, Case { 2, 127 }, Case { 10, 32 }, Case { 16, 96 }, Case { 16, 0 }, Case { 7, 127 } })
    {
        SCOPED_TRACE ("channel " + juce::String (c.channel) + ", value " + juce::String (c.value));
        const auto expected = (float) c.value / 127.0f;
        sendController (p, 20, c.value, c.channel);
        EXPECT_TRUE (quor::test::pumpUntil ([&] { return std::abs (mix->getValue() - expected) < 0.011f; }, 10000))
            << "the host reads " << mix->getValue();
    }
}
