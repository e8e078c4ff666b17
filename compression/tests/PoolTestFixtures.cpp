/*
 * Writes the small images, sample maps, MIDI files and texts that the pool tests load, and drives
 * the message loop until the pools' posted changes have arrived. Each writer creates missing
 * parent folders, replaces what was at the path and returns the file, so a call can stand inside
 * an expression.
 */
#include "PoolTestFixtures.h"

#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <memory>

namespace pool_test
{

juce::File writePng (const juce::File& file, int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), colour);

    file.getParentDirectory().createDirectory();
    // A juce::FileOutputStream opens an existing file at its end, so without this delete a second
    // write would append to the old image.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}

juce::File writeSampleMap (const juce::File& file, const juce::String& id, int numSamples, int saveMode)
{
    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", id, nullptr);
    map.setProperty ("RRGroupAmount", 2, nullptr);
    map.setProperty ("MicPositions", "Close;Room", nullptr);
    map.setProperty ("SaveMode", saveMode, nullptr);

    for (int i = 0; i < numSamples; ++i)
    {
        juce::ValueTree sample ("sample");
        // Roots count up from 36: the second sample gets 37.
        sample.setProperty ("Root", 36 + i, nullptr);
        sample.setProperty ("FileName", "{PROJECT_FOLDER}" + id + juce::String (i) + ".wav", nullptr);
        map.appendChild (sample, nullptr);
    }

    file.getParentDirectory().createDirectory();
    file.replaceWithText (map.toXmlString());
    return file;
}

juce::File writeMidiFile (const juce::File& file, int numNotes, int ticksPerQuarter)
{
    juce::MidiMessageSequence track;

    for (int i = 0; i < numNotes; ++i)
    {
        // Note i lasts from tick i * ticksPerQuarter to the start of the next: 8 notes at 480 end
        // at 3840. Pitches start at 60 and must stay within 127, so numNotes can be 68 at most.
        track.addEvent (juce::MidiMessage::noteOn (1, 60 + i, (juce::uint8) 100), i * ticksPerQuarter);
        track.addEvent (juce::MidiMessage::noteOff (1, 60 + i), i * ticksPerQuarter + ticksPerQuarter);
    }

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticksPerQuarter);
    midi.addTrack (track);

    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    midi.writeTo (out);
    return file;
}

juce::File writeText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
    return file;
}

void deliverPendingChanges()
{
    quor::test::pumpMessages (30);

    // A loaded machine may not get to the queue within the pump's time. Messages run in the
    // order they were posted: once a marker posted now has run, every earlier change has too.
    auto markerRan = std::make_shared<std::atomic<bool>> (false);
    // The callback shares ownership of the flag, so it can still run after a wait that timed out
    // and returned.
    juce::MessageManager::callAsync ([markerRan] { markerRan->store (true); });
    EXPECT_TRUE (quor::test::pumpUntil ([&markerRan] { return markerRan->load(); }, 30000)) << "the message thread delivered nothing";
}

} // namespace pool_test
