/*
 * Loads a VST3 bundle's first plug-in and wraps the instance for describing it, setting parameters
 * and moving state to and from files. The constructor finds the bundle's description through a
 * process-wide scan cache and creates the instance from it; the other methods work on that one
 * instance. Failures surface as HostError. Layout questions must come before preparing, so
 * printInfo asks them first and then calls prepareStereo itself. Parameter lookups in
 * applySettings go through findParameter, which accepts the ids printInfo writes out.
 */
#include "HostedPlugin.h"
#include "tools/text/ArgumentNumber.h"

#include "BundleScanCache.h"

#include "tools/audio/RealtimeTestSignal.h"
#include "tools/platform/OutsideData.h"
#include "tools/platform/SiblingFileWriter.h"

#include "juce_lib/HostedVst3Plugin.h"

#include <iomanip>
#include <ostream>

namespace quor::host
{

namespace
{
// Tries the two parameter classes that carry an id of their own; any other parameter gets its
// index as text, so index 7 becomes "7". findParameter compares against this same string, so an id
// that was printed can be passed back in.
juce::String parameterId (juce::AudioProcessorParameter& p)
{
    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (&p))
        return withId->paramID;

    if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&p))
        return hosted->getParameterID();

    return juce::String (p.getParameterIndex());
}

struct LayoutCandidate
{
    // Points at a string literal, so printInfo can keep it after the candidate list itself has
    // been destroyed.
    const char* label;
    juce::AudioChannelSet in, out;
};

std::vector<LayoutCandidate> layoutCandidates()
{
    using S = juce::AudioChannelSet;
    return { { "mono -> mono", S::mono(), S::mono() },
             { "stereo -> stereo", S::stereo(), S::stereo() },
             { "mono -> stereo", S::mono(), S::stereo() },
             { "stereo -> mono", S::stereo(), S::mono() },
             { "3 channels -> 3 channels", S::createLCR(), S::createLCR() } };
}

// Describes the bus's default layout, not the one currently set, so the text does not depend on
// which layout was negotiated.
juce::String describeBus (const juce::AudioProcessor::Bus* bus)
{
    // getBus returns null when the plug-in has no bus at that index, for example an instrument
    // without an audio input.
    if (bus == nullptr)
        return "none";

    return bus->getName() + " (" + bus->getDefaultLayout().getDescription() + ", "
           + juce::String (bus->getDefaultLayout().size()) + " channels)";
}
/** The description of a bundle's first plug-in, scanned once per bundle and library file
    version in this process. */
juce::PluginDescription describeBundle (juce::VST3PluginFormat& format, const juce::File& bundle)
{
    // A function-local static, so the HostedPlugin objects in this process share it and it
    // outlives each of them.
    static BundleScanCache scanned;

    return scanned.findOrScan (bundle, [&]
    {
        const auto path = bundle.getFullPathName();
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, path);

        if (found.isEmpty())
            throw HostError ("no VST3 plug-in could be loaded from " + path.toStdString());

        // Returned by value: the array owns the descriptions and deletes them when this lambda
        // ends.
        return *found.getFirst();
    });
}

} // namespace

HostedPlugin::HostedPlugin (const juce::String& bundlePath, double sampleRate, int blockSize)
{
    // A relative path is resolved against the working directory, while an absolute one is taken as
    // it is.
    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (bundlePath));

    // An empty path resolves to the working directory itself, which would pass the exists() test
    // below, so it has to be caught here.
    if (bundlePath.isEmpty())
        throw HostError ("no plug-in bundle given");

    if (! bundle.exists())
        throw HostError ("plug-in bundle not found: " + bundle.getFullPathName().toStdString());

    juce::VST3PluginFormat format;
    description = describeBundle (format, bundle);

    juce::String error;
    instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);

    // Throwing here means the destructor does not run, so a fully constructed object has an
    // instance and getInstance can hand out a reference.
    if (instance == nullptr)
        throw HostError ("the plug-in could not be instantiated: " + error.toStdString());
}

HostedPlugin::~HostedPlugin()
{
    // Resources are released while the instance is still alive; the unique_ptr deletes it
    // afterwards.
    if (instance != nullptr)
        instance->releaseResources();
}

void HostedPlugin::prepareStereo (double sampleRate, int blockSize)
{
    // The qualification matters: an unqualified call would find this two-argument member instead
    // of the free function.
    quor::prepareStereo (*instance, sampleRate, blockSize);
}

void HostedPlugin::printInfo (std::ostream& out)
{
    auto& p = *instance;

    // The layouts are asked before preparing: an active instance cannot change its layout,
    // and a VST3 instance then accepts every question unasked.
    std::vector<std::pair<const char*, bool>> layouts;

    for (auto& c : layoutCandidates())
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        // This just asks; the instance's current layout stays as it was.
        layouts.push_back ({ c.label, p.checkBusesLayoutSupported (layout) });
    }

    const auto inputBus = describeBus (p.getBus (true, 0)), outputBus = describeBus (p.getBus (false, 0));
    prepareStereo (48000.0, 512);

    out << "name: " << description.name << "\n"
        << "vendor: " << description.manufacturerName << "\n"
        << "category: " << description.category << "\n"
        << "version: " << description.version << "\n"
        << "format: " << description.pluginFormatName << "\n"
        << "unique id: " << juce::String::toHexString (description.uniqueId) << "\n"
        << "latency: " << p.getLatencySamples() << " samples (after preparing at "
        << p.getSampleRate() << " Hz, " << p.getBlockSize() << " samples, as a host sees it at playback)\n"
        << "input bus: " << inputBus << "\n"
        << "output bus: " << outputBus << "\n";

    out << "bus layouts:\n";
    for (auto& [label, accepted] : layouts)
        out << "  " << label << ": " << (accepted ? "accepted" : "refused") << "\n";

    // Only what a DAW offers for automation: a VST3 with a MIDI input built by JUCE also has
    // hidden-in-practice parameters for the MIDI controllers, through which VST3 hosts deliver
    // controllers; those are counted, not listed.
    const auto params = getAutomatableParameters();
    // Found by subtraction, so it counts the parameters that are not automatable: 12 in total with
    // 10 automatable gives 2.
    const auto numControllerParameters = p.getParameters().size() - params.size();
    out << "parameters: " << params.size() << "\n";

    if (numControllerParameters > 0)
        out << "MIDI CC parameters: " << numControllerParameters
            << " (not listed: JUCE's VST3 wrapper adds them as stand-ins for the MIDI controllers, through"
               " which VST3 hosts deliver controllers; they are not automatable and DAWs do not offer them for automation)\n";

    for (auto* param : params)
    {
        // The index is the position in the instance's full list, so the printed numbers can skip
        // where a non-automatable parameter was left out. The default is normalised, whereas the
        // text shows the current value.
        out << "  [" << param->getParameterIndex() << "] id=" << parameterId (*param)
            << " name=\"" << param->getName (128) << "\""
            << " default=" << param->getDefaultValue()
            << " text=\"" << param->getCurrentValueAsText() << "\"\n";
    }
}

// The returned pointers still belong to the instance and must not be used after this object is
// gone.
juce::Array<juce::AudioProcessorParameter*> HostedPlugin::getAutomatableParameters() const
{
    juce::Array<juce::AudioProcessorParameter*> result;

    for (auto* p : instance->getParameters())
        if (p->isAutomatable())
            result.add (p);

    return result;
}

// Searches the full list, non-automatable parameters included, and returns the first match in
// index order. Name and id are tested together for each parameter, so an earlier one matching by
// id wins over a later one matching by name.
juce::AudioProcessorParameter& HostedPlugin::findParameter (const juce::String& nameOrId) const
{
    for (auto* p : instance->getParameters())
        if (p->getName (256) == nameOrId || parameterId (*p) == nameOrId)
            return *p;

    throw HostError ("unknown parameter '" + nameOrId.toStdString() + "' (see the 'info' command for the list)");
}

// Settings take effect one at a time and are not rolled back: if the third throws, the first two
// stay applied. A parameter named in both lists ends with its text setting, as those run last.
void HostedPlugin::applySettings (const std::vector<juce::String>& normalisedSettings,
                                  const std::vector<juce::String>& textSettings)
{
    auto split = [] (const juce::String& s) {
        if (! s.containsChar ('='))
            throw HostError ("a parameter setting must read Name=Value, not '" + s.toStdString() + "'");
        // Splits at the last '=', so a name may contain one but a value may not: "A=B=0.5" gives
        // the name "A=B" and the value "0.5".
        return std::make_pair (s.upToLastOccurrenceOf ("=", false, false).trim(),
                               s.fromLastOccurrenceOf ("=", false, false).trim());
    };

    for (auto& s : normalisedSettings)
    {
        auto [name, valueText] = split (s);
        auto& param = findParameter (name);

        double value = 0.0;

        if (const auto r = quor::argument_number::read ("the value of '" + name + "'", valueText, 0.0, 1.0, value); r.failed())
            throw HostError (r.getErrorMessage().toStdString() + " (normalised values run from 0 to 1)");

        param.setValueNotifyingHost ((float) value);
    }

    for (auto& s : textSettings)
    {
        auto [name, text] = split (s);
        auto& param = findParameter (name);

        // The plug-in reads the text, as a DAW's text field has it read; a text it refuses
        // leaves the value where it is (JUCE's hosting would read the digits in it instead).
        const auto value = hosted_vst3::readParameterText (param, text);

        // The message is built from the parameter's present text and unit; trim drops the trailing
        // space when there is no unit.
        if (! value.has_value())
            throw HostError ("the plug-in cannot read the text '" + text.toStdString() + "' as a value of '" + name.toStdString()
                             + "', which keeps its value (" + (param.getCurrentValueAsText() + " " + param.getLabel()).trim().toStdString() + ")");

        param.setValueNotifyingHost (*value);
    }
}

void HostedPlugin::saveState (const juce::File& file) const
{
    juce::MemoryBlock state;
    instance->getStateInformation (state);

    // The state is complete in memory before the file is touched, and the result of the write is
    // handed on so that a failed one is noticed.
    writeFileAtomically (file, [&] (juce::OutputStream& out) { return out.write (state.getData(), state.getSize()); });
}

// Three checks in order: the file can be read within the size limit, its bytes have the form of a
// state, and the plug-in accepts it. The first two throw before the plug-in is called at all.
void HostedPlugin::restoreState (const juce::File& file)
{
    juce::MemoryBlock state;

    // Through the door: a FIFO would block the open, /dev/zero never ends.
    if (const auto r = outside_data::readBytes (file, maxStateFileBytes, state); r.failed())
        throw HostError ("cannot read the state file " + file.getFullPathName().toStdString() + ": " + r.getErrorMessage().toStdString());

    // The plug-in keeps the state it has when the file is none.
    if (const auto why = whyNotAState (state); why.isNotEmpty())
        throw HostError ("cannot read the state file " + file.getFullPathName().toStdString() + ": " + why.toStdString());

    // The plug-in says whether it took the state: one it refuses (a damaged tree in a sound
    // container) it does not restore, and keeps the state it had.
    if (! hosted_vst3::restoreState (*instance, state.getData(), (int) state.getSize()))
        throw HostError ("cannot read the state file " + file.getFullPathName().toStdString()
                         + ": the plug-in refused the state it holds and keeps the one it had");
}

// Turns SiblingFileWriter's failed result into a HostError, so saveState, the WAV output and the
// screenshots report write errors in the same way as the rest of the host.
void writeFileAtomically (const juce::File& target, const std::function<bool (juce::OutputStream&)>& writer)
{
    if (const auto r = SiblingFileWriter::write (target, writer); r.failed())
        throw HostError (r.getErrorMessage().toStdString());
}

} // namespace quor::host
