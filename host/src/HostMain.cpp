// quor-host: a headless VST3 host for the plug-in. It loads a bundle the way a DAW
// does, prints what a host sees of it, renders audio through it offline, saves and
// restores its state and takes a screenshot of its editor.
#include "EditorScreenshot.h"
#include "InteractiveSession.h"
#include "OfflineRenderer.h"

#include <iostream>
#include <juce_gui_basics/juce_gui_basics.h>

#include "tools/audio/SignalGenerator.h"
#include "tools/platform/DistinctFiles.h"
#include "tools/platform/HeadlessApplication.h"
#include "tools/platform/ResolvedPath.h"
#include "tools/platform/XDisplayName.h"
#include "tools/text/HelpRequest.h"
#include "tools/text/Utf8.h"

namespace
{
using namespace quor::host;

const char* usageText =
    "usage:\n"
    "  quor-host info <bundle.vst3>\n"
    "      print name, vendor, category, version, latency, parameters and bus layouts\n"
    "  quor-host render <bundle.vst3> --output out.wav [--input in.wav | --sine HZ | --impulse | --noise]\n"
    "        [--seconds S] [--gain-db DB] [--rate SR] [--block N] [--channels 1|2] [--bits 16|24|32]\n"
    "        [--set Name=normalised]... [--set-text Name=text]... [--state-in F] [--state-out F]\n"
    "        [--latency-compensation on|off]\n"
    "      render audio through the plug-in, block by block, as a DAW's offline bounce does\n"
    "  quor-host state <bundle.vst3> --state-out F [--state-in F] [--set Name=normalised]... [--set-text Name=text]...\n"
    "      save the plug-in's state to a file (after restoring one and applying settings)\n"
    "  quor-host screenshot <bundle.vst3> --output shot.png [--wait-ms MS] [--after FILE]\n"
    "      open the editor on the X display and write a PNG of it (once FILE exists, with --after)\n"
    "  quor-host interactive <bundle.vst3> [--rate SR] [--block N] [--state-in F] [--set Name=normalised]...\n"
    "      open the editor at (0, 0), then read commands, one a line: window, get NAME, set NAME VALUE,\n"
    "      play on|off, screenshot FILE, gestures, blocks, wait MS, quit\n";


juce::File fileArgument (const CommandLine& cl, const juce::String& option)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (cl.get (option));
}

/** Refuses an output that is a file the command reads or writes besides (links followed): the
    write would replace what was read. Checked before anything is loaded. */
void checkOutput (const CommandLine& cl, const juce::String& output, std::initializer_list<const char*> others)
{
    const auto named = [&cl] (const juce::String& option) {
        return quor::distinct_files::NamedFile { option, cl.has (option) ? fileArgument (cl, option) : juce::File() };
    };

    std::vector<quor::distinct_files::NamedFile> files;

    for (const auto* option : others)
        files.push_back (named (option));

    if (const auto r = quor::distinct_files::checkOutput (named (output), files); r.failed())
        throw HostError (r.getErrorMessage().toStdString());
}

void applyStateAndSettings (const CommandLine& cl, HostedPlugin& plugin)
{
    if (cl.has ("--state-in"))
        plugin.restoreState (fileArgument (cl, "--state-in"));

    // The plug-in has the restored and set controls in effect when it is next prepared:
    // the commands that play prepare after this, with no wait in between.
    plugin.applySettings (cl.getAll ("--set"), cl.getAll ("--set-text"));
}

int runInfo (const CommandLine& cl)
{
    cl.checkOnlyKnownOptions ({});
    HostedPlugin plugin (cl.getBundlePath(), 48000.0, 512);
    plugin.printInfo (std::cout);
    return 0;
}

/** Peak, RMS and crest factor over all channels, so a user sees what the plug-in did. */
void printLevels (std::ostream& out, const char* label, const juce::AudioBuffer<float>& buffer)
{
    double sumOfSquares = 0.0;
    float peak = 0.0f;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto x = buffer.getSample (c, i);
            peak = juce::jmax (peak, std::abs (x));
            sumOfSquares += (double) x * x;
        }
    }

    const auto count = juce::jmax (1, buffer.getNumChannels() * buffer.getNumSamples());
    const auto dB = [] (double gain) { return juce::String (juce::Decibels::gainToDecibels (gain, -200.0), 2); };
    const auto rms = std::sqrt (sumOfSquares / count);
    // The crest factor falls when peaks are clipped: the plainest sign of what a clipper did.
    out << label << ": peak " << dB (peak) << " dBFS, RMS " << dB (rms) << " dBFS, crest factor "
        << juce::String (rms > 0.0 ? juce::Decibels::gainToDecibels (peak / rms) : 0.0, 2) << " dB\n";
}

/** The parameters that are not at their defaults, with the texts the plug-in gives them. */
void printChangedParameters (std::ostream& out, HostedPlugin& plugin)
{
    juce::StringArray changed;

    for (auto* p : plugin.getAutomatableParameters())
        if (std::abs (p->getValue() - p->getDefaultValue()) > 1.0e-6f)
            changed.add (p->getName (128) + " = " + (p->getCurrentValueAsText() + " " + p->getLabel()).trim());

    out << "parameters changed from their defaults: " << (changed.isEmpty() ? juce::String ("none") : changed.joinIntoString (", ")) << "\n";
}

RenderSettings readRenderSettings (const CommandLine& cl)
{
    RenderSettings s;
    s.seconds = cl.getNumber ("--seconds", s.seconds, 0.001, 3600.0);
    s.sampleRate = cl.getNumber ("--rate", s.sampleRate, 8000.0, 768000.0);
    s.blockSize = cl.getInt ("--block", s.blockSize, 1, 65536);
    s.numChannels = cl.getInt ("--channels", s.numChannels, 1, 2);
    s.bitsPerSample = cl.getInt ("--bits", s.bitsPerSample, 16, 32);
    s.generatorGainDb = cl.getNumber ("--gain-db", s.generatorGainDb, -200.0, 24.0);

    if (s.bitsPerSample != 16 && s.bitsPerSample != 24 && s.bitsPerSample != 32)
        throw HostError ("--bits must be 16, 24 or 32");

    const auto compensation = cl.get ("--latency-compensation", "on");
    if (compensation != "on" && compensation != "off")
        throw HostError ("--latency-compensation must be on or off");
    s.compensateLatency = compensation == "on";

    const int numSources = (int) cl.has ("--input") + (int) cl.has ("--sine") + (int) cl.has ("--impulse") + (int) cl.has ("--noise");
    if (numSources > 1)
        throw HostError ("give one source: --input, --sine, --impulse or --noise");

    // A generated signal is made whole in memory: its length is checked before anything is loaded.
    if (int numSamples = 0; ! cl.has ("--input"))
        if (const auto r = quor::SignalGenerator::countSamples (s.seconds, s.sampleRate, numSamples); r.failed())
            throw HostError ("--seconds and --rate: " + r.getErrorMessage().toStdString());

    if (cl.has ("--input"))
    {
        s.inputFile = fileArgument (cl, "--input");
        // A link that leads round in a loop or to nothing is left to the render's open, which says so.
        if (! s.inputFile.existsAsFile() && quor::ResolvedPath::whyUnresolved (s.inputFile).isEmpty())
            throw HostError ("the input file does not exist: " + s.inputFile.getFullPathName().toStdString());
    }
    else if (cl.has ("--impulse"))
        s.generator = "impulse";
    else if (cl.has ("--noise"))
        s.generator = "noise";
    else
        s.sineFrequency = cl.getNumber ("--sine", s.sineFrequency, 1.0, 100000.0);

    return s;
}

int runRender (const CommandLine& cl)
{
    cl.checkOnlyKnownOptions ({ "--output", "--input", "--sine", "--impulse", "--noise", "--seconds", "--gain-db", "--rate",
                                "--block", "--channels", "--bits", "--set", "--set-text", "--state-in", "--state-out",
                                "--latency-compensation" });

    if (! cl.has ("--output"))
        throw HostError ("render needs --output <file.wav>");

    // A state saved back over the state it restored is the way to change a state file.
    checkOutput (cl, "--output", { "--input", "--state-in" });
    checkOutput (cl, "--state-out", { "--input", "--output" });

    auto settings = readRenderSettings (cl);

    // A file's own rate and channel count win over the options.
    if (settings.inputFile != juce::File())
    {
        double fileRate = settings.sampleRate;
        const auto input = OfflineRenderer::readInput (settings, fileRate);
        settings.sampleRate = fileRate;
        settings.numChannels = input.getNumChannels();

        if (settings.numChannels < 1 || settings.numChannels > 2)
            throw HostError ("the input file has " + std::to_string (settings.numChannels) + " channels; the plug-in takes 1 or 2");
    }

    HostedPlugin plugin (cl.getBundlePath(), settings.sampleRate, settings.blockSize);
    applyStateAndSettings (cl, plugin);

    OfflineRenderer renderer (plugin);
    renderer.prepare (settings);
    const auto output = renderer.render (settings);

    OfflineRenderer::writeWav (fileArgument (cl, "--output"), output, settings.sampleRate, settings.bitsPerSample);

    if (cl.has ("--state-out"))
        plugin.saveState (fileArgument (cl, "--state-out"));

    std::cout << "rendered " << output.getNumSamples() << " samples, " << output.getNumChannels() << " channel(s) at "
              << settings.sampleRate << " Hz, latency " << plugin.getInstance().getLatencySamples() << " samples"
              << (settings.compensateLatency ? " (compensated)" : "") << "\n";

    double inputRate = settings.sampleRate;
    printLevels (std::cout, "input", OfflineRenderer::readInput (settings, inputRate));
    printLevels (std::cout, "output", output);
    printChangedParameters (std::cout, plugin);
    return 0;
}

int runState (const CommandLine& cl)
{
    cl.checkOnlyKnownOptions ({ "--state-in", "--state-out", "--set", "--set-text" });

    if (! cl.has ("--state-out"))
        throw HostError ("state needs --state-out <file>");

    HostedPlugin plugin (cl.getBundlePath(), 48000.0, 512);
    applyStateAndSettings (cl, plugin);
    plugin.saveState (fileArgument (cl, "--state-out"));
    std::cout << "state written to " << fileArgument (cl, "--state-out").getFullPathName() << "\n";
    return 0;
}

int runScreenshot (const CommandLine& cl)
{
    cl.checkOnlyKnownOptions ({ "--output", "--wait-ms", "--after", "--state-in", "--set", "--set-text" });

    if (! cl.has ("--output"))
        throw HostError ("screenshot needs --output <file.png>");

    checkOutput (cl, "--output", { "--state-in" });

    // Read before the plug-in is loaded, as every other number is.
    const auto waitMs = cl.getInt ("--wait-ms", 500, 0, 60000);

    HostedPlugin plugin (cl.getBundlePath(), 48000.0, 512);
    applyStateAndSettings (cl, plugin);
    writeEditorScreenshot (plugin, fileArgument (cl, "--output"), waitMs, cl.has ("--after") ? fileArgument (cl, "--after") : juce::File());
    std::cout << "screenshot written to " << fileArgument (cl, "--output").getFullPathName() << "\n";
    return 0;
}

int runInteractive (const CommandLine& cl)
{
    cl.checkOnlyKnownOptions ({ "--rate", "--block", "--state-in", "--set", "--set-text" });

    const auto rate = cl.getNumber ("--rate", 48000.0, 8000.0, 768000.0);
    const auto block = cl.getInt ("--block", 512, 16, 8192);
    HostedPlugin plugin (cl.getBundlePath(), rate, block);

    // The session and the command line's settings first, then the buses and the prepare, as
    // a DAW opens a project: the instance plays what was set from its first block, and every
    // "set" of the session reaches an instance prepared at the rate and block size it plays at.
    applyStateAndSettings (cl, plugin);
    plugin.prepareStereo (rate, block);

    InteractiveSession session (plugin, std::cout, rate, block);
    return session.run (std::cin);
}

int run (const juce::StringArray& args)
{
    // A help request is answered before the line is read, so "render --help" shows the usage
    // instead of asking for --help's value.
    if (quor::asksForHelp (args) || (! args.isEmpty() && args[0] == "help"))
    {
        std::cout << usageText;
        return 0;
    }

    const CommandLine cl (args);
    const auto& command = cl.getCommand();

    if (command.isEmpty())
    {
        std::cout << usageText;
        return 2;
    }

    if (command == "info")       return runInfo (cl);
    if (command == "render")     return runRender (cl);
    if (command == "state")      return runState (cl);
    if (command == "screenshot") return runScreenshot (cl);
    if (command == "interactive") return runInteractive (cl);

    throw HostError ("unknown command '" + command.toStdString() + "'\n" + usageText);
}
} // namespace

int main (int argc, char** argv)
{
    // An argument that is not UTF-8 text is refused before anything is loaded or written.
    juce::StringArray args;

    if (const auto r = quor::utf8::readArguments (argc, argv, args); r.failed())
    {
        std::cerr << "quor-host: " << r.getErrorMessage() << "\n";
        return 2;
    }

    // Before JUCE (the host's and the plug-in's) can open ":0.0" in place of a display not named.
    quor::XDisplayName::keepNoneWhenUnnamed();
    quor::installHeadlessApplicationFactory();

    int result = 1;

    {
        juce::ScopedJuceInitialiser_GUI juce;

        try
        {
            result = run (args);
        }
        catch (const HostError& e)
        {
            std::cerr << "quor-host: " << e.what() << "\n";
            result = 1;
        }

        juce::DeletedAtShutdown::deleteAll();
    }

    std::cout.flush();
    return result;
}
