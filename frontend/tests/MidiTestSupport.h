#pragma once

// A controller with a project folder whose "MidiFiles" folder is its MIDI-file pool and a MIDI
// player in its root chain, and MIDI files written and read by mido (python3-mido).

#include "core/processors/ModuleCreation.h"
#include "core/processors/ModulatorSynthChain.h"
#include "modules/ModuleTypes.h"
#include "modules/midi/MidiPlayer.h"
#include "quor_test/ExternalProgram.h"
#include "scripting/tests/ImagePoolTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

namespace quor::midi_test
{

/** Runs the MIDI reference script (modules/tests/midi_player_reference.py) with the arguments. */
inline juce::String runReference (const juce::StringArray& args)
{
    const auto root = juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", juce::File::getCurrentWorkingDirectory().getFullPathName());
    juce::StringArray command { "/usr/bin/python3", juce::File (root).getChildFile ("modules/tests/midi_player_reference.py").getFullPathName() };
    command.addArray (args);
    juce::String output;
    EXPECT_EQ (test::runProgram (command, &output, 60000), 0) << output;
    return output;
}

/** The notes of a file as mido reads them: (on tick, off tick, note) at 960 ticks per quarter. */
inline std::vector<std::tuple<int, int, int>> notesOf (const juce::File& f)
{
    std::vector<std::tuple<int, int, int>> notes;

    for (const auto& line : juce::StringArray::fromLines (runReference ({ "notes", f.getFullPathName() }).trim()))
    {
        const auto w = juce::StringArray::fromTokens (line, " ", "");

        if (w.size() == 3)
            notes.emplace_back (w[0].getIntValue(), w[1].getIntValue(), w[2].getIntValue());
    }

    return notes;
}

struct PlayerProject
{
    PlayerProject()
    {
        project = std::make_unique<test::ImagePoolProject> (mc);
        folder = project->getFolder().getChildFile ("MidiFiles");
        folder.createDirectory();
        player = addPlayer ("Player");
    }

    MidiPlayer* addPlayer (const juce::String& id)
    {
        auto* p = dynamic_cast<MidiPlayer*> (createModuleInChain (mc.getMainSynthChain(), "MidiPlayer", ModulatorSynth::MidiProcessor));
        p->setId (id);
        p->prepareToPlay (48000.0, 512);
        return p;
    }

    /** A file written by mido into the project's MIDI folder: "make4" (one bar, 4 notes) or
        "make" (4 bars, 16 notes). */
    juce::File write (const juce::String& command, const juce::String& name) const
    {
        const auto f = folder.getChildFile (name);
        runReference ({ command, f.getFullPathName() });
        return f;
    }

    PoolReference referenceTo (const juce::String& name) const
    {
        return PoolReference (mc.getResourcePoolHost(), "{PROJECT_FOLDER}" + name, FileHandlerBase::MidiFiles);
    }

    const bool typesRegistered = (registerModuleTypes(), true); // before the controller's chains
    MainController mc;
    std::unique_ptr<test::ImagePoolProject> project;
    juce::File folder;
    MidiPlayer* player = nullptr;
};

} // namespace quor::midi_test
