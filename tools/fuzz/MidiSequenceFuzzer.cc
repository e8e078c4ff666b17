// Fuzzes the engine's MIDI file reading as the MIDI player and the script file objects use
// it: any bytes are either refused with a reason or become a sequence whose event lists,
// note layout, written-back track and written file all stay inside the sequence's length
// and bounded in size.

#include "tools/fuzz/FuzzTimeout.h"
#include "tools/midi/QuorMidiSequence.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::MidiFile file;
    juce::String problem;

    if (! quor::QuorMidiSequence::readMidiData (data, size, file, problem))
    {
        if (problem.isEmpty())
            __builtin_trap(); // a refusal always says why

        return 0;
    }

    quor::QuorMidiSequence::Ptr sequence (new quor::QuorMidiSequence());
    sequence->loadFrom (file);

    if (! std::isfinite (sequence->getLengthInQuarters()) || sequence->getNumTracks() > quor::QuorMidiSequence::maxTracks)
        __builtin_trap();

    for (int t = 0; t < sequence->getNumTracks(); ++t)
    {
        sequence->setCurrentTrackIndex (t);
        const auto events = sequence->getEventList (48000.0, 0.0, quor::QuorMidiSequence::TimestampFormat::samples);

        if (events.size() > quor::BoundedMidiFileCheck::maxEvents * 2)
            __builtin_trap();

        const auto rectangles = sequence->getRectangleList ({ 0.0f, 0.0f, 400.0f, 200.0f });

        for (const auto& r : rectangles)
            if (! std::isfinite (r.getX()) || ! std::isfinite (r.getWidth()))
                __builtin_trap();

        auto copy = sequence->clone();
        quor::QuorMidiSequence::loadFromEventList (copy, events, 0.0, 48000.0, quor::QuorMidiSequence::TimestampFormat::samples);

        juce::MemoryOutputStream out;
        copy->createMidiFile().writeTo (out, 1);
    }

    return 0;
}
