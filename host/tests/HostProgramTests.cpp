// Drives the built plug-in through the quor-host program, as a user or a DAW
// would, and checks what the host sees.
#include "EditorScreenshot.h"
#include "HostedPlugin.h"
#include "quor_test/AudioFixtures.h"
#include "quor_test/BackgroundProgram.h"
#include "quor_test/DisplayConnects.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/HostilePaths.h"
#include "quor_test/HostileSoundFiles.h"
#include "quor_test/MessagePump.h"
#include "quor_test/PixelCount.h"
#include "quor_test/RandomBytes.h"
#include "quor_test/TemporaryAppData.h"
#include "tools/platform/ApplicationDataFolder.h"
#include "tools/platform/XDisplayName.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

namespace
{
struct HostRun
{
    int exitCode = -1;
    juce::String output;
};

HostRun runHost (juce::StringArray args)
{
    args.insert (0, QUOR_HOST_PROGRAM);

    HostRun result;
    result.exitCode = quor::test::runProgram (args, &result.output, 300000);

    if (result.exitCode < 0)
        result.output = "could not start " + args[0] + ", or it did not end within 300 s";

    return result;
}

const juce::String bundle { QUOR_VST3_BUNDLE };

/** The env argument for a run that is to have no display: DISPLAY set to one that no client can
    open (checked here), never unset, where JUCE would open ":0.0", whatever display that is. */
juce::String withoutADisplay()
{
    auto* display = XOpenDisplay (quor::XDisplayName::none);
    EXPECT_EQ (display, nullptr) << quor::XDisplayName::none << " opens";

    if (display != nullptr)
        XCloseDisplay (display);

    return juce::String ("DISPLAY=") + quor::XDisplayName::none;
}

class HostProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = quor::test::createUniqueTemporaryFolder ("quor-host-test");
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File file (const char* name) const { return folder.getChildFile (name); }

    juce::File folder;
};

TEST_F (HostProgram, InfoShowsIdentityAndBusLayouts)
{
    const auto run = runHost ({ "info", bundle });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const juce::StringArray expectedLines {
        "name: KLV ORVO VIVA",
        "vendor: KELVOR",
        "category: Fx|Fx|Dynamics",
        "version: 1.0.0",
        "format: VST3",
        "input bus: Input (Stereo, 2 channels)",
        "output bus: Output (Stereo, 2 channels)",
        "  mono -> mono: accepted",
        "  stereo -> stereo: accepted",
        "  mono -> stereo: refused",
        "  stereo -> mono: refused",
        "  3 channels -> 3 channels: refused",
    };

    const auto lines = juce::StringArray::fromLines (run.output);
    for (auto& expected : expectedLines)
        EXPECT_TRUE (lines.contains (expected)) << "missing line: " << expected << "\n" << run.output;

    // The latency a host compensates at playback, not the value before preparing.
    EXPECT_TRUE (run.output.contains ("latency: 130 samples (after preparing at 48000 Hz, 512 samples")) << run.output;
    EXPECT_TRUE (lines.contains ("parameters: 23")) << run.output; // the 22 controls and the host's bypass

    // One line says what the wrapper's controller stand-ins are; none of them is listed.
    int ccLines = 0;

    for (const auto& l : lines)
        ccLines += l.startsWith ("MIDI CC parameters: 130 (") && l.contains ("not automatable") ? 1 : 0;

    EXPECT_EQ (ccLines, 1) << run.output;
    EXPECT_FALSE (run.output.contains ("name=\"MIDI CC")) << run.output;
}

// An impulse must come out where it went in once the reported latency is
// compensated, with the input's length and channel count.
TEST_F (HostProgram, RendersAlignedWithTheInput)
{
    for (const auto* channels : { "1", "2" })
    {
        const auto in = file ("in.wav");
        const auto out = file ("out.wav");
        const int position = 1234;
        ASSERT_TRUE (quor::test::fixtures::writeAudioFile (in, quor::test::fixtures::impulse (juce::String (channels).getIntValue(), 9000, position, 0.25f), 44100.0));

        const auto run = runHost ({ "render", bundle, "--input", in.getFullPathName(), "--output", out.getFullPathName(), "--block", "333" });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        double rate = 0;
        const auto rendered = quor::test::fixtures::readAudioFile (out, &rate);
        EXPECT_EQ (rate, 44100.0);
        EXPECT_EQ (rendered.getNumSamples(), 9000);
        ASSERT_EQ (rendered.getNumChannels(), juce::String (channels).getIntValue());
        EXPECT_EQ (quor::test::measure::peakPosition (rendered, 0), position);
    }
}

TEST_F (HostProgram, StateSurvivesASaveAndRestore)
{
    const auto first = file ("first.state");
    const auto second = file ("second.state");

    ASSERT_EQ (runHost ({ "state", bundle, "--state-out", first.getFullPathName() }).exitCode, 0);
    ASSERT_EQ (runHost ({ "state", bundle, "--state-in", first.getFullPathName(), "--state-out", second.getFullPathName() }).exitCode, 0);

    juce::MemoryBlock a, b;
    ASSERT_TRUE (first.loadFileAsData (a));
    ASSERT_TRUE (second.loadFileAsData (b));
    EXPECT_GT (a.getSize(), 0u);
    EXPECT_EQ (a, b);
}

TEST_F (HostProgram, BadInputFailsClearlyAndKeepsExistingOutput)
{
    const auto existing = file ("existing.wav");
    ASSERT_TRUE (existing.replaceWithText ("keep me"));
    const auto notAudio = file ("not-audio.wav");
    ASSERT_TRUE (notAudio.replaceWithText ("this is not a wav file"));

    struct Case
    {
        juce::StringArray args;
        const char* expectedMessage;
    };

    const auto out = existing.getFullPathName();
    const std::vector<Case> cases {
        { { "info", file ("missing.vst3").getFullPathName() }, "plug-in bundle not found" },
        { { "info", folder.getFullPathName() }, "no VST3 plug-in could be loaded" },
        { { "render", bundle, "--input", file ("nowhere.wav").getFullPathName(), "--output", out }, "input file does not exist" },
        { { "render", bundle, "--input", notAudio.getFullPathName(), "--output", out }, "cannot read the audio file" },
        { { "render", bundle, "--sine", "100", "--set", "No Such Parameter=0.5", "--output", out }, "unknown parameter" },
        { { "render", bundle, "--sine", "abc", "--output", out }, "needs a number" },
        { { "render", bundle, "--block", "0", "--output", out }, "must be between" },
        { { "render", bundle, "--output", out, "--frobnicate", "1" }, "does not take --frobnicate" },
        { { "frobnicate", bundle }, "unknown command" },
    };

    for (auto& c : cases)
    {
        const auto run = runHost (c.args);
        EXPECT_NE (run.exitCode, 0) << c.args.joinIntoString (" ");
        EXPECT_TRUE (run.output.contains (c.expectedMessage)) << c.args.joinIntoString (" ") << "\n" << run.output;
        EXPECT_EQ (existing.loadFileAsString(), "keep me") << c.args.joinIntoString (" ");
    }
}

// Each file's header or chunks lie: JUCE's reader alone would loop for ever on one, reserve
// 4 GB for another, hang in its XML parser on a third, and the render would reserve the 4 GB
// of samples the last one claims. Each run is refused at once with the reason, and the output
// is not written; the same file with honest chunks renders.
TEST_F (HostProgram, InputFilesWhoseChunksLieAreRefusedWithTheReason)
{
    const auto out = file ("out.wav");
    const auto plain = file ("plain.wav");
    ASSERT_TRUE (plain.replaceWithData (quor::test::plainSoundFile().getData(), quor::test::plainSoundFile().getSize()));
    const auto rendered = runHost ({ "render", bundle, "--input", plain.getFullPathName(), "--output", out.getFullPathName() });
    ASSERT_EQ (rendered.exitCode, 0) << rendered.output;
    EXPECT_TRUE (rendered.output.contains ("rendered " + juce::String (quor::test::plainSoundFileFrames) + " samples")) << rendered.output;
    ASSERT_TRUE (out.deleteFile());

    for (const auto& row : quor::test::hostileSoundFiles())
    {
        const auto input = file ("hostile.wav");
        ASSERT_TRUE (input.replaceWithData (row.bytes.getData(), row.bytes.getSize()));
        const auto run = runHost ({ "render", bundle, "--input", input.getFullPathName(), "--output", out.getFullPathName() });
        EXPECT_EQ (run.exitCode, 1) << row.name << "\n" << run.output;
        EXPECT_TRUE (run.output.contains ("cannot read the audio file " + input.getFullPathName() + ": ")) << row.name << "\n" << run.output;
        EXPECT_TRUE (run.output.contains (row.wholeReason)) << row.name << "\n" << run.output;
        EXPECT_FALSE (out.exists()) << row.name;
    }
}

TEST_F (HostProgram, TheHelpCommandShowsTheUsageAndAnEmptyLineIsAMistake)
{
    // "--help" and "-h" anywhere are every program's (ProgramHelpTests.cpp); "help" in the
    // command's place is the host's own, and a help request loads nothing, not even a bundle
    // that is not there.
    struct Case
    {
        juce::StringArray args;
        int expectedExitCode;
    };

    const std::vector<Case> cases {
        { { "help" }, 0 },
        { { "info", file ("missing.vst3").getFullPathName(), "--help" }, 0 },
        { {}, 2 },
    };

    for (auto& c : cases)
    {
        const auto run = runHost (c.args);
        const auto line = "quor-host " + c.args.joinIntoString (" ");
        EXPECT_EQ (run.exitCode, c.expectedExitCode) << line << "\n" << run.output;
        EXPECT_TRUE (run.output.contains ("usage:") && run.output.contains ("quor-host render <bundle.vst3>")) << line << "\n" << run.output;
    }
}

TEST_F (HostProgram, TheEditorCommandsWithoutAnXDisplaySayWhyAndWriteNothing)
{
    // Both commands open the editor's window; without a display to open it on (none named, or
    // one that is not there), each ends with the reason (JUCE's window embedding would read a
    // display it never opened and crash), and no screenshot is written. None named is no
    // display, not JUCE's ":0.0" (StartedWithoutADisplayItNeverTriesToReachOne).
    const auto shot = file ("shot.png");
    const juce::StringArray withoutDisplay[] = { { "env", "-u", "DISPLAY" }, { "env", withoutADisplay() } };
    const juce::StringArray commands[] = { { "screenshot", bundle, "--output", shot.getFullPathName() },
                                           { "interactive", bundle } };

    for (const auto& environment : withoutDisplay)
    {
        for (const auto& command : commands)
        {
            auto args = environment;
            args.add (QUOR_HOST_PROGRAM);
            args.addArray (command);
            SCOPED_TRACE (args.joinIntoString (" "));

            juce::String output;
            const auto exitCode = quor::test::runProgram (args, &output, 300000);
            EXPECT_EQ (exitCode, 1) << output;
            EXPECT_TRUE (output.contains ("quor-host: cannot open the X display")) << output;
            EXPECT_FALSE (shot.exists());
        }
    }
}

TEST_F (HostProgram, StartedWithoutADisplayItNeverTriesToReachOne)
{
    // JUCE opens ":0.0" itself when DISPLAY is unset or empty: every command, the ones that
    // need no window too, reached display :0, another session's desktop where there is one.
    const auto state = file ("junk.state");
    ASSERT_TRUE (state.replaceWithText ("junk"));
    const auto shot = file ("shot.png");

    const std::vector<std::pair<juce::StringArray, const char*>> commands {
        { { "state", bundle, "--state-in", state.getFullPathName(), "--state-out", file ("out.bin").getFullPathName() },
          "quor-host: cannot read the state file " },
        { { "render", bundle, "--sine", "100", "--seconds", "0.1", "--output", file ("out.wav").getFullPathName() }, nullptr },
        { { "screenshot", bundle, "--output", shot.getFullPathName() }, "quor-host: cannot open the X display" },
    };

    for (const auto& environment : quor::test::DisplayConnects::startsWithoutADisplay())
    {
        for (const auto& [command, says] : commands)
        {
            auto args = environment;
            args.add (QUOR_HOST_PROGRAM);
            args.addArray (command);
            SCOPED_TRACE (environment.joinIntoString (" ") + " quor-host " + command[0]);

            const auto run = quor::test::DisplayConnects::run (args, 300000);

            if (! run.traced)
                GTEST_SKIP() << "strace is not installed, or this machine does not let it trace a program";

            EXPECT_EQ (run.exitCode, says == nullptr ? 0 : 1) << run.output;

            if (says != nullptr)
            {
                EXPECT_TRUE (run.output.contains (says)) << run.output;
            }

            EXPECT_TRUE (run.attempts.isEmpty()) << run.attempts.joinIntoString ("\n");
            EXPECT_FALSE (shot.exists());
        }
    }
}

TEST_F (HostProgram, FileArgumentsThatAreNotSmallRegularFilesAreRefusedAtOnceAndNeverReplaced)
{
    // Each run that waited on a FIFO or read /dev/zero would end at runHost's time-out with
    // exit code -1 (the checks below then fail), never hang the suite.
    const auto state = quor::test::HostilePaths::make (folder, "state.bin", quor::host::HostedPlugin::maxStateFileBytes);
    const auto input = quor::test::HostilePaths::make (folder, "input.wav", 0);
    const auto output = quor::test::HostilePaths::make (folder, "output.wav", 0);
    const auto out = file ("out.bin");

    auto stateCases = state.all();
    stateCases.add ({ "a link loop", state.linkLoop });

    for (const auto& [name, f] : stateCases)
    {
        const auto run = runHost ({ "state", bundle, "--state-in", f.getFullPathName(), "--state-out", out.getFullPathName() });
        EXPECT_EQ (run.exitCode, 1) << name << "\n" << run.output;
        EXPECT_TRUE (run.output.contains ("cannot read the state file " + f.getFullPathName() + ": ")) << name << "\n" << run.output;
        EXPECT_FALSE (out.exists()) << name;
    }

    for (const auto& [name, f] : { std::pair<const char*, juce::File> { "a link to /dev/zero", input.deviceLink }, { "a FIFO", input.fifo } })
    {
        const auto run = runHost ({ "render", bundle, "--input", f.getFullPathName(), "--output", out.getFullPathName() });
        EXPECT_EQ (run.exitCode, 1) << name << "\n" << run.output;
        EXPECT_TRUE (run.output.contains ("cannot read the audio file " + f.getFullPathName() + ": it is not a regular file")) << name << "\n" << run.output;
        EXPECT_FALSE (out.exists()) << name;
    }

    // A write by rename would put the WAV file in the place of the link, the FIFO or the folder.
    for (const auto& [name, f] : { std::pair<const char*, juce::File> { "a link to /dev/zero", output.deviceLink }, { "a FIFO", output.fifo },
                                   { "a folder", output.folder }, { "a link loop", output.linkLoop } })
    {
        const auto before = quor::test::HostilePaths::describeEntry (f);
        const auto run = runHost ({ "render", bundle, "--sine", "100", "--seconds", "0.1", "--output", f.getFullPathName() });
        EXPECT_EQ (run.exitCode, 1) << name << "\n" << run.output;
        EXPECT_TRUE (run.output.contains (f.getFullPathName() + " could not be written: it is")) << name << "\n" << run.output;
        EXPECT_EQ (quor::test::HostilePaths::describeEntry (f), before) << name;
    }

    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "no sibling is left";
}

namespace
{
/** A state in the container JUCE's VST3 hosting writes (its magic number, the text's length,
    the XML text, a NUL), around the parts' XML given. Made byte by byte: JUCE's own XML
    parser never returns from some of the texts. */
juce::MemoryBlock hostContainer (const juce::String& partsXml)
{
    const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VST3PluginState>" + partsXml + "</VST3PluginState>";
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    return out.getMemoryBlock();
}

/** A host's container whose component part is these bytes. */
juce::MemoryBlock hostContainerData (const juce::MemoryBlock& componentBytes)
{
    return hostContainer ("<IComponent>" + componentBytes.toBase64Encoding() + "</IComponent>");
}
} // namespace

// A state file that is no plug-in state a VST3 host saved, holds more than one (or other bytes
// after its state: JUCE's writer ends the container with its text's NUL, and its reader would
// take the first state without a word), or whose parts claim more bytes than their text holds,
// is refused by every command that restores one, with the reason, before the
// plug-in gets any of it: nothing is written, and a negative claimed size does not end the host
// with an uncaught exception (JUCE reserves the claimed size before decoding).
TEST_F (HostProgram, AStateFileThatIsNoPluginStateIsRefusedByEveryCommandThatRestoresOne)
{
    const auto good = file ("good.state");
    ASSERT_EQ (runHost ({ "state", bundle, "--state-out", good.getFullPathName() }).exitCode, 0);
    juce::MemoryBlock goodBytes;
    ASSERT_TRUE (good.loadFileAsData (goodBytes));
    ASSERT_GT (goodBytes.getSize(), 100u);

    const juce::String text ("a text file that is not a state\n");

    // JUCE's container ends with its text's NUL: what follows it (or follows a NUL inside the
    // claimed text) would be dropped by JUCE's reader without a word.
    const auto joined = [] (std::initializer_list<juce::MemoryBlock> blocks)
    {
        juce::MemoryBlock all;

        for (const auto& b : blocks)
            all.append (b.getData(), b.getSize());

        return all;
    };

    const auto goodText = juce::MemoryBlock (static_cast<const char*> (goodBytes.getData()) + 8, goodBytes.getSize() - 9);
    const auto claimingMore = [&] (const juce::MemoryBlock& extra)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) (goodText.getSize() + 1 + extra.getSize()));
        out << goodText;
        out.writeByte (0);
        out << extra;
        out.writeByte (0);
        return out.getMemoryBlock();
    };

    const auto trailing = juce::MemoryBlock ("other bytes", 11);

    struct BadState
    {
        BadState (const char* n, const juce::MemoryBlock& b, const juce::String& r = {}) : name (n), bytes (b), reason (r) {}

        const char* name;
        juce::MemoryBlock bytes;
        juce::String reason; // empty: any reason
    };

    const std::vector<BadState> states {
        { "two saved states one after the other", joined ({ goodBytes, goodBytes }),
          "it holds " + juce::String ((int) goodBytes.getSize()) + " bytes after its state" },
        { "a saved state followed by other bytes", joined ({ goodBytes, trailing }), "it holds 11 bytes after its state" },
        { "a saved state followed by a zero byte", joined ({ goodBytes, juce::MemoryBlock (1, true) }), "it holds 1 bytes after its state" },
        { "a saved state whose claimed text goes on after its zero byte", claimingMore (trailing),
          "its text ends at a zero byte after " + juce::String ((int) goodText.getSize()) + " of the " },
        { "a saved state without its closing zero byte", juce::MemoryBlock (goodBytes.getData(), goodBytes.getSize() - 1), "it is cut short" },
        { "an empty file", {} },
        { "half of a saved state", juce::MemoryBlock (goodBytes.getData(), goodBytes.getSize() / 2) },
        { "a text file", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()) },
        { "random bytes", quor::test::randomBytes (512, 5) },
        { "a container without the component's part", hostContainer ("<IEditController>0.</IEditController>") },
        { "a part that claims -1 bytes", hostContainer ("<IComponent>-1.AAAA</IComponent>") },
        { "a controller part that claims -5 bytes", hostContainer ("<IComponent>3.AAAA</IComponent><IEditController>-5.AAAA</IEditController>") },
        { "a part that claims 100,000 bytes in four letters", hostContainer ("<IComponent>100000.AAAA</IComponent>") },
        // JUCE's XML parser never returns from a processing instruction inside an element.
        { "a processing instruction inside a part", hostContainer ("<IComponent>4.AAAAAA<?x?>b</IComponent>") },
        { "a processing instruction between the parts", hostContainer ("<IComponent>4.AAAAAA</IComponent><?x?>") },
    };

    const auto out = file ("out.bin");
    const auto shot = file ("shot.png");
    const std::vector<std::pair<const char*, juce::StringArray>> commands {
        { "state", { "state", bundle, "--state-out", out.getFullPathName() } },
        { "render", { "render", bundle, "--sine", "100", "--seconds", "0.1", "--output", out.getFullPathName() } },
        { "screenshot", { "screenshot", bundle, "--output", shot.getFullPathName() } },
        { "interactive", { "interactive", bundle } },
    };

    for (const auto& [stateName, bytes, reason] : states)
    {
        // replaceWithData deletes the file for no bytes: an empty file is made and added to.
        const auto state = file ("bad.state");
        ASSERT_TRUE (state.deleteFile() && state.create());
        ASSERT_TRUE (bytes.isEmpty() || state.appendData (bytes.getData(), bytes.getSize()));
        ASSERT_EQ (state.getSize(), (juce::int64) bytes.getSize());

        for (const auto& [commandName, command] : commands)
        {
            // The editor's commands are run without a display: the state is refused first.
            juce::StringArray args { "env", withoutADisplay(), QUOR_HOST_PROGRAM };
            args.addArray (command);
            args.addArray ({ "--state-in", state.getFullPathName() });
            const auto where = juce::String (commandName) + " with " + stateName;

            juce::String output;
            const auto exitCode = quor::test::runProgram (args, &output, 300000);
            EXPECT_EQ (exitCode, 1) << where << "\n" << output;
            EXPECT_TRUE (output.contains ("cannot read the state file " + state.getFullPathName() + ": " + reason)) << where << "\n" << output;
            EXPECT_FALSE (out.exists()) << where;
            EXPECT_FALSE (shot.exists()) << where;
            out.deleteFile();
            shot.deleteFile();
        }
    }
}

// A setting's text is read by the plug-in, as a DAW's text field has it read: a text it cannot
// read as a value of the parameter ends the command with a line that names the parameter and the
// text, and nothing is written. Such settings were taken: the command reported success with the
// value left as it was ("loud", "nan", ""), or set from the number at the text's start
// ("12 dB dB" as 12 dB, "3,5" as 3 dB). The texts the plug-in shows, with or without the unit,
// still set the value.
TEST_F (HostProgram, ASettingTextThePluginCannotReadEndsTheCommandNamingTheParameterAndTheText)
{
    const auto out = file ("out.state");
    const std::vector<std::pair<const char*, const char*>> refused {
        { "Clipper 1 Drive", "loud" }, { "Clipper 1 Drive", "12 dB dB" }, { "Input Gain", "3,5" },
        { "Auto Gain", "nan" },        { "Oversampling", "" },           { "Dry Wet Mix", "50 dB" },
    };

    for (const auto& [name, text] : refused)
    {
        const auto where = juce::String (name) + "='" + text + "'";
        const auto run = runHost ({ "state", bundle, "--set-text", juce::String (name) + "=" + text, "--state-out", out.getFullPathName() });
        EXPECT_EQ (run.exitCode, 1) << where << "\n" << run.output;
        EXPECT_TRUE (run.output.contains ("the plug-in cannot read the text '" + juce::String (text) + "' as a value of '" + name + "'"))
            << where << "\n" << run.output;
        EXPECT_FALSE (out.exists()) << where;
        out.deleteFile();
    }

    const auto stateFor = [this, &out] (const juce::StringArray& settings)
    {
        juce::StringArray args { "state", bundle, "--state-out", out.getFullPathName() };

        for (const auto& s : settings)
            args.addArray ({ "--set-text", s });

        const auto run = runHost (args);
        EXPECT_EQ (run.exitCode, 0) << settings.joinIntoString (" ") << "\n" << run.output;
        juce::MemoryBlock bytes;
        out.loadFileAsData (bytes);
        out.deleteFile();
        return bytes;
    };

    const auto plain = stateFor ({ "Clipper 1 Drive=6.0", "Oversampling=8x", "Auto Gain=Off" });
    EXPECT_GT (plain.getSize(), 100u);
    EXPECT_EQ (stateFor ({ "Clipper 1 Drive=6 dB", "Oversampling=8x", "Auto Gain=Off" }), plain);
    EXPECT_NE (stateFor ({}), plain);
}

// A state file whose container is sound but whose plug-in bytes the plug-in refuses (another
// plug-in's tree, noise) ends every command that restores it with the reason, and nothing is
// written; the command reported success with the plug-in's defaults.
TEST_F (HostProgram, AStateThePluginRefusesEndsTheCommandThatRestoresIt)
{
    juce::ValueTree foreign ("SomebodyElsesState");
    foreign.setProperty ("Program", 3, nullptr);
    juce::MemoryOutputStream tree;
    foreign.writeToStream (tree);

    const auto state = file ("foreign.state");
    const auto bytes = hostContainerData (tree.getMemoryBlock());
    ASSERT_TRUE (state.replaceWithData (bytes.getData(), bytes.getSize()));

    const auto out = file ("out.bin");
    const std::vector<juce::StringArray> commands {
        { "state", bundle, "--state-out", out.getFullPathName() },
        { "render", bundle, "--sine", "100", "--seconds", "0.1", "--output", out.getFullPathName() },
    };

    for (const auto& command : commands)
    {
        auto args = command;
        args.addArray ({ "--state-in", state.getFullPathName() });
        const auto run = runHost (args);
        EXPECT_EQ (run.exitCode, 1) << command[0] << "\n" << run.output;
        EXPECT_TRUE (run.output.contains ("cannot read the state file " + state.getFullPathName() + ": the plug-in refused"))
            << command[0] << "\n" << run.output;
        EXPECT_FALSE (out.exists()) << command[0];
        out.deleteFile();
    }
}

TEST_F (HostProgram, EditorOpensAndIsCaptured)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // The interface's background (its "background" colour), and each of the 18 visible
    // controls where the interface script puts it (the top-left part of each control has
    // pixels of its own).
    constexpr juce::uint32 background = 0xff15171c;
    struct Control { const char* id; int x, y; };
    const Control visible[] = {
        { "btnDualStage", 40, 660 }, { "btnBypass", 952, 20 }, { "knbDrive", 220, 200 }, { "knbCeiling", 560, 280 },
        { "knbInput", 40, 240 }, { "knbStage1", 220, 280 }, { "knbStage2", 560, 200 }, { "knbKnee", 560, 360 },
        { "knbCharacter", 760, 200 }, { "knbMix", 760, 280 }, { "knbOutput", 952, 240 }, { "btnPhaseLin", 180, 660 },
        { "btnAutoGain", 320, 660 }, { "btnDelta", 460, 660 }, { "btnStereoLink", 600, 660 }, { "btnBypass1", 220, 120 },
        { "btnBypass2", 560, 120 }, { "knbKnee1", 220, 360 },
    };

    const auto missingControls = [&] (const juce::Image& image)
    {
        juce::StringArray missing;

        for (auto& c : visible)
        {
            bool drawn = false;

            for (int y = c.y; y < c.y + 26 && ! drawn; ++y)
                for (int x = c.x; x < c.x + 60 && ! drawn; ++x)
                    drawn = (image.getPixelAt (x, y).getARGB() | 0xff000000u) != background;

            if (! drawn)
                missing.add (juce::String (c.id) + " at " + juce::String (c.x) + ", " + juce::String (c.y));
        }

        return missing;
    };

    // A loaded machine can take the picture before the interface's controls are painted: the
    // program is run again, with a longer settle time, until they all show (every run must
    // succeed and write a well-formed picture).
    const auto png = file ("editor.png");
    juce::Image image;
    juce::StringArray missing;

    for (int attempt = 0, waitMs = 1000; attempt < 5; ++attempt, waitMs *= 2)
    {
        const auto run = runHost ({ "screenshot", bundle, "--output", png.getFullPathName(), "--wait-ms", juce::String (waitMs) });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        image = juce::ImageFileFormat::loadFrom (png);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), 1120);
        EXPECT_EQ (image.getHeight(), 740);
        ASSERT_EQ (image.getPixelAt (2, 2).getARGB() | 0xff000000u, background) << "the four hidden selectors sit at (0, 0) and show nothing";

        missing = missingControls (image);

        if (missing.isEmpty())
            break;
    }

    EXPECT_TRUE (missing.isEmpty()) << missing.joinIntoString ("; ");

    // The PNG is well-formed by an independent reader.
    juce::String check;
    EXPECT_EQ (quor::test::runProgram ({ "pngcheck", png.getFullPathName() }, &check), 0) << check;
    EXPECT_TRUE (check.contains ("OK")) << check;
}

// Fault mended: errors posted while the plug-in loads never reached an editor opened later.
// A damaged resource file in the product folder makes the instance post an error as it
// starts; the editor the host opens afterwards shows it over the whole interface.
TEST_F (HostProgram, StartUpErrorShowsTheOverlayInTheEditor)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    quor::test::TemporaryAppData appData;

    auto screenshot = [this] (const char* name)
    {
        const auto png = file (name);
        const auto run = runHost ({ "screenshot", bundle, "--output", png.getFullPathName(), "--wait-ms", "1000" });
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return juce::ImageFileFormat::loadFrom (png);
    };

    const auto plain = screenshot ("plain.png");
    ASSERT_TRUE (plain.isValid());

    const auto productFolder = quor::ApplicationDataFolder::getProductFolder();
    ASSERT_TRUE (productFolder.createDirectory().wasOk());
    ASSERT_TRUE (productFolder.getChildFile ("AudioResources.dat").replaceWithText ("not a pool"));

    const auto image = screenshot ("overlay.png");
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1120);
    EXPECT_EQ (image.getHeight(), 740);

    // The interface under black at 0.66 keeps about a third of each channel, so nothing of
    // it stays bright: bright pixels are the message drawn on top. Compared as the means of
    // a 24 x 24 patch at each corner: the veil's noise is new in every run, and a single
    // corner pixel read from 4.1 levels under a third to 2.5 over in six runs (and 6.1 under
    // once, past the 6 levels it was allowed), where the patches' means read 1.2 to 2.0
    // under in the same runs.
    for (auto patch : { juce::Rectangle<int> (0, 0, 24, 24), juce::Rectangle<int> (1096, 0, 24, 24),
                        juce::Rectangle<int> (0, 716, 24, 24), juce::Rectangle<int> (1096, 716, 24, 24) })
    {
        const auto under = quor::test::meanColourOf (plain, patch), over = quor::test::meanColourOf (image, patch);

        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR (over[(size_t) channel], under[(size_t) channel] * 0.34, 3.0) << patch.toString() << ", channel " << channel;
    }

    int bright = 0;
    juce::Rectangle<int> brightArea;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.8f)
            {
                ++bright;
                brightArea = bright == 1 ? juce::Rectangle<int> (x, y, 1, 1) : brightArea.getUnion ({ x, y, 1, 1 });
            }

    EXPECT_GT (bright, 50) << "the message text";
    EXPECT_TRUE (juce::Rectangle<int> (0, 270, 1120, 200).contains (brightArea)) << brightArea.toString()
                                                                               << ": the message sits in the middle band";
}

namespace
{
/** True when the X display shows a mapped top-level window of at least that size (the
    editor's window, with its border). */
bool isWindowMapped (juce::Rectangle<int> size)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    // Another test's window can go away between the list and the question about it: its
    // BadWindow error is expected, and ignored while the list is read.
    const auto previousHandler = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    Window rootReturn = 0, parentReturn = 0;
    Window* children = nullptr;
    unsigned int numChildren = 0;
    bool found = false;

    if (XQueryTree (display, DefaultRootWindow (display), &rootReturn, &parentReturn, &children, &numChildren) != 0)
    {
        for (unsigned int i = 0; i < numChildren && ! found; ++i)
        {
            XWindowAttributes attributes;

            if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                found = attributes.width >= size.getWidth() && attributes.height >= size.getHeight();
        }

        if (children != nullptr)
            XFree (children);
    }

    XSync (display, False);
    XSetErrorHandler (previousHandler);
    XCloseDisplay (display);
    return found;
}
} // namespace

// Another program's window that comes up over the editor (a test beside it on the same
// display, a notification) is not in the picture: the host brings its window back to the
// front and takes what it shows. Both programs that take pictures of the editor: the
// screenshot command (told by its --after file that the other window is up), and the
// interactive session's screenshot command (its commands come through a named pipe, so the
// picture is asked for only once the other window is up).
TEST_F (HostProgram, AWindowOverTheEditorIsNotInEitherProgramsScreenshot)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    constexpr juce::uint32 cover = 0xff00ff00;

    struct Cover : public juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (cover)); }
    };

    for (const bool interactive : { false, true })
    {
        SCOPED_TRACE (interactive ? "quor-host interactive, screenshot FILE" : "quor-host screenshot");
        const auto png = file (interactive ? "covered-interactive.png" : "covered.png");
        const auto commands = file (interactive ? "commands-interactive" : "commands");
        const auto signal = file ("other-window-up");
        quor::test::BackgroundProgram host;

        if (interactive)
        {
            ASSERT_EQ (mkfifo (commands.getFullPathName().toRawUTF8(), 0600), 0);
            ASSERT_TRUE (host.start ({ "/bin/sh", "-c", "exec \"$0\" interactive \"$1\" < \"$2\"", QUOR_HOST_PROGRAM, bundle, commands.getFullPathName() }));
        }
        else
        {
            // The picture is taken once the other window is up (the signal file), however long
            // a loaded machine takes to bring it up.
            ASSERT_TRUE (host.start ({ QUOR_HOST_PROGRAM, "screenshot", bundle, "--output", png.getFullPathName(), "--wait-ms", "500",
                                       "--after", signal.getFullPathName() }));
        }

        // The pipe opens for writing once the session has opened it for reading.
        int toSession = -1;
        const auto send = [&toSession] (const juce::String& line)
        {
            const auto text = line + "\n";
            return write (toSession, text.toRawUTF8(), text.getNumBytesAsUTF8()) == (ssize_t) text.getNumBytesAsUTF8();
        };

        if (interactive)
        {
            ASSERT_TRUE (quor::test::pumpUntil ([&] { return (toSession = open (commands.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK)) >= 0 || ! host.isRunning(); }, 60000));
            ASSERT_GE (toSession, 0) << host.getOutput();
            ASSERT_TRUE (host.waitForLine ([] (const juce::String& line) { return line.startsWith ("ready"); }, 120000).isNotEmpty()) << host.getOutput();
        }

        // The editor's window is up; the other window comes after it, so it lies on top.
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return isWindowMapped ({ 1120, 740 }) || ! host.isRunning(); }, 60000)) << host.getOutput();
        ASSERT_TRUE (host.isRunning()) << host.getOutput();

        Cover other;
        other.setOpaque (true);
        other.setBounds (0, 0, 400, 300);
        other.addToDesktop (0);
        other.setVisible (true);
        other.toFront (false);

        const auto covered = [] { return (quor::host::grabScreenArea ({ 2, 2, 1, 1 }).getPixelAt (0, 0).getARGB() | 0xff000000u) == cover; };
        ASSERT_TRUE (quor::test::pumpUntil (covered, 30000)) << "the other window shows over the editor";
        ASSERT_TRUE (host.isRunning()) << "the other window came up while the host settled\n" << host.getOutput();

        if (! interactive)
        {
            ASSERT_TRUE (signal.create().wasOk());
        }

        if (interactive)
        {
            ASSERT_TRUE (send ("screenshot " + png.getFullPathName()));
            const auto answer = host.waitForLine ([] (const juce::String& line) { return line.startsWith ("screenshot") || line.startsWith ("error"); }, 120000);
            EXPECT_TRUE (answer.startsWith ("screenshot")) << host.getOutput();
            EXPECT_TRUE (send ("quit"));
            close (toSession);
        }

        ASSERT_TRUE (host.waitForExit (300000)) << host.getOutput();
        ASSERT_EQ (host.getExitCode(), 0) << host.getOutput();
        ASSERT_TRUE (other.isOnDesktop() && quor::test::pumpUntil (covered, 30000)) << "the other window stayed open: it shows again once the editor is gone";

        const auto image = juce::ImageFileFormat::loadFrom (png);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getPixelAt (2, 2).getARGB() | 0xff000000u, 0xff15171cu) << "the interface's background where the other window lies";

        int coverPixels = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                coverPixels += (image.getPixelAt (x, y).getARGB() | 0xff000000u) == cover ? 1 : 0;

        EXPECT_EQ (coverPixels, 0) << "pixels of the other window in the editor's picture";
        other.removeFromDesktop();
    }
}

// The README's main job: a loud sine driven into the clipper. The program must say what it
// did (levels in and out that match the files, the latency, the parameters it set), and
// the file must show the clipping: a changed waveform kept under the 0 dBFS ceiling.
TEST_F (HostProgram, RenderClipsAndSaysWhatItDid)
{
    const auto out = file ("clipped.wav");
    const auto run = runHost ({ "render", bundle, "--sine", "1000", "--gain-db", "0", "--set-text", "Clipper 1 Drive=6", "--output", out.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto rendered = quor::test::fixtures::readAudioFile (out);
    const auto input = quor::test::fixtures::sine (2, rendered.getNumSamples(), 48000.0, 1000.0, 1.0f);
    ASSERT_EQ (rendered.getNumSamples(), 48000);

    auto printed = [&run] (const juce::String& label, const juce::String& measure)
    {
        const auto line = run.output.fromFirstOccurrenceOf (label + ": ", false, false).upToFirstOccurrenceOf ("\n", false, false);
        return line.fromFirstOccurrenceOf (measure + " ", false, false).getDoubleValue();
    };

    auto levels = [] (const juce::AudioBuffer<float>& b)
    {
        float peak = 0.0f;
        double sum = 0.0;

        for (int c = 0; c < b.getNumChannels(); ++c)
        {
            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                const auto x = b.getSample (c, i);
                peak = juce::jmax (peak, std::abs (x));
                sum += (double) x * x;
            }
        }

        return std::make_pair (juce::Decibels::gainToDecibels ((double) peak), juce::Decibels::gainToDecibels (std::sqrt (sum / (b.getNumChannels() * b.getNumSamples()))));
    };

    const auto [inPeak, inRms] = levels (input);
    const auto [outPeak, outRms] = levels (rendered);
    EXPECT_NEAR (printed ("input", "peak"), inPeak, 0.01) << run.output;
    EXPECT_NEAR (printed ("input", "RMS"), inRms, 0.01) << run.output;
    EXPECT_NEAR (printed ("output", "peak"), outPeak, 0.01) << run.output;
    EXPECT_NEAR (printed ("output", "RMS"), outRms, 0.01) << run.output;
    EXPECT_TRUE (run.output.contains ("latency 130 samples (compensated)")) << run.output;
    EXPECT_TRUE (run.output.contains ("parameters changed from their defaults: Clipper 1 Drive = 6")) << run.output;

    EXPECT_LT (printed ("output", "crest factor"), printed ("input", "crest factor") - 1.0) << "clipping lowers the crest factor\n" << run.output;
    EXPECT_NEAR (printed ("output", "crest factor"), outPeak - outRms, 0.01) << run.output;
    EXPECT_LE (outPeak, 0.0 + 0.01) << "the ceiling holds";
    float largestChange = 0.0f;

    for (int i = 0; i < rendered.getNumSamples(); ++i)
        largestChange = juce::jmax (largestChange, std::abs (rendered.getSample (0, i) - input.getSample (0, i)));

    EXPECT_GT (largestChange, 0.05f) << "a sine driven 6 dB into the clipper must come out changed";
}

// A render from a saved state sounds like a render with the same controls set directly,
// and not like the shipped settings.
TEST_F (HostProgram, ARenderFromASavedStateSoundsAsSaved)
{
    const auto state = file ("driven.state");
    const juce::StringArray settings { "--set-text", "Clipper 1 Drive=12", "--set-text", "Output Trim=-6" };

    auto stateArgs = juce::StringArray { "state", bundle, "--state-out", state.getFullPathName() };
    stateArgs.addArray (settings);
    ASSERT_EQ (runHost (stateArgs).exitCode, 0);

    auto render = [this] (const char* name, juce::StringArray extra)
    {
        const auto out = file (name);
        juce::StringArray args { "render", bundle, "--sine", "440", "--gain-db", "-3", "--seconds", "0.5", "--output", out.getFullPathName() };
        args.addArray (extra);
        const auto run = runHost (args);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return quor::test::fixtures::readAudioFile (out);
    };

    const auto fromState = render ("from-state.wav", { "--state-in", state.getFullPathName() });
    const auto direct = render ("direct.wav", settings);
    const auto shipped = render ("shipped.wav", {});
    ASSERT_EQ (fromState.getNumSamples(), direct.getNumSamples());
    ASSERT_EQ (fromState.getNumSamples(), shipped.getNumSamples());

    float fromDirect = 0.0f, fromShipped = 0.0f;

    for (int c = 0; c < fromState.getNumChannels(); ++c)
    {
        for (int i = 0; i < fromState.getNumSamples(); ++i)
        {
            fromDirect = juce::jmax (fromDirect, std::abs (fromState.getSample (c, i) - direct.getSample (c, i)));
            fromShipped = juce::jmax (fromShipped, std::abs (fromState.getSample (c, i) - shipped.getSample (c, i)));
        }
    }

    EXPECT_EQ (fromDirect, 0.0f);
    EXPECT_GT (fromShipped, 0.05f);
}
} // namespace
