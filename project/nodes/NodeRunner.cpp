/*
 * Runs audio offline through one compiled project node or through a whole network, on the calling
 * thread. runNodeCommandLine fills a NodeRunOptions from the arguments, and a given network file
 * decides between runNetwork and runNode. Both put the input, read or generated, in one buffer,
 * apply the --set values, prepare, process that buffer in place block by block and write it out.
 * Failures travel back as a juce::Result whose message the command line prints. The signal helpers
 * rely on the checks parseNodeRunArguments has made, so options built by hand must keep the same
 * rules.
 */
#include "project/nodes/NodeRunner.h"

#include "node_network/core/NetworkHolder.h"
#include "node_network/core/NetworkIds.h"
#include "project/nodes/Factory.h"
#include "tools/audio/AudioFileLoading.h"
#include "tools/audio/SignalGenerator.h"
#include "tools/audio/WavEncoding.h"
#include "tools/platform/DistinctFiles.h"
#include "tools/platform/OutsideData.h"
#include "tools/platform/RegularFile.h"
#include "tools/platform/SiblingFileWriter.h"
#include "tools/text/ArgumentNumber.h"
#include "tools/text/HelpRequest.h"
#include "tools/text/Utf8.h"
#include "tools/valuetree/BoundedXmlReader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <limits>

namespace project
{

namespace node_runner_detail
{
juce::Result fail (const juce::String& message) { return juce::Result::fail (message); }

/** A parameter's value from the command line: any finite number, read whole (the node keeps
    it to its range). */
bool parseNumber (const juce::String& text, double& value)
{
    // The lower bound is lowest(), not min(): for a double, min() is the smallest positive normal
    // value and would shut out zero and negative numbers.
    return quor::argument_number::read ({}, text, std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max(), value).wasOk();
}

// Makes the two-channel test signal named in the options. A name that matches none of the branches
// comes out as silence, which is how "silence" itself is served, so unknown names have to be
// refused during parsing.
juce::AudioBuffer<float> generate (const NodeRunOptions& o, double rate)
{
    // The length was checked with the options (parseNodeRunArguments).
    int numSamples = 1;
    // The result is looked at only by the jassert, which is empty in release builds; maybe_unused
    // keeps those builds free of a warning.
    [[maybe_unused]] const auto counted = quor::SignalGenerator::countSamples (o.seconds, rate, numSamples);
    jassert (counted.wasOk());
    // With -200 dB as the floor, a level of -200 gives a gain of exactly 0, while the default of
    // -6 dB gives about 0.501.
    const auto amplitude = juce::Decibels::decibelsToGain ((float) o.levelDb, -200.0f);

    if (o.signal == "sine")
        return quor::SignalGenerator::sine (2, numSamples, rate, o.frequency, amplitude);

    if (o.signal == "impulse")
        return quor::SignalGenerator::impulse (2, numSamples, 0, amplitude);

    juce::AudioBuffer<float> b (2, numSamples);
    // A new AudioBuffer does not clear its samples, so without this the silent signal would hold
    // whatever was in the memory.
    b.clear();

    if (o.signal == "noise")
    {
        // The same noise on both channels: one mono draw, copied.
        const auto mono = quor::SignalGenerator::noise (1, numSamples, amplitude, 1);
        b.copyFrom (0, 0, mono, 0, 0, numSamples);
        b.copyFrom (1, 0, mono, 0, 0, numSamples);
    }

    return b;
}

/** The rate a generated signal is made at: --rate, else 48 kHz. */
double generatedRate (const NodeRunOptions& o) { return o.sampleRate > 0.0 ? o.sampleRate : 48000.0; }

// Fills the buffer and the rate that the rest of the run uses, from the generator when no input
// file is set and from the file otherwise. A file keeps its own channel count here; the run
// functions later process at most two of those channels.
juce::Result readInput (const NodeRunOptions& o, juce::AudioBuffer<float>& buffer, double& rate)
{
    if (o.inputFile == juce::File())
    {
        rate = generatedRate (o);
        buffer = generate (o, rate);
        return juce::Result::ok();
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // Through the engine's checks for outside audio files (a chunk list that would hang JUCE's
    // reader, a header claiming more samples than the file holds); a regular file only.
    auto refusal = quor::RegularFile::Refusal::none;
    // A null stream means the file was refused, and refusal then holds the reason for the message.
    auto stream = quor::RegularFile::open (o.inputFile, refusal);

    if (stream == nullptr)
        return fail ("Can't read the audio file " + o.inputFile.getFullPathName() + ": " + quor::RegularFile::describe (refusal, 0));

    juce::String problem;
    auto reader = quor::audio_file_loading::createCheckedReader (formats, std::move (stream), problem);

    if (reader == nullptr)
        return fail ("Can't read the audio file " + o.inputFile.getFullPathName() + ": " + problem);

    buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    // A given --rate replaces the file's rate without resampling. One second at 44100 Hz run with
    // --rate 48000 still has 44100 samples, is processed as 48 kHz audio and lasts about 0.92 s in
    // the output.
    rate = o.sampleRate > 0.0 ? o.sampleRate : reader->sampleRate;
    return juce::Result::ok();
}

// Writes the whole buffer as a 32-bit WAV. Channels beyond the second are written too, just as
// they were read, because processing does not touch them.
juce::Result writeOutput (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate)
{
    // The file is made in memory, then written through a sibling whose write is checked: the
    // old output stays whole until the new one is complete, where deleting it first and writing
    // in place left a file cut by a full disk. No folder is made for it.
    juce::MemoryBlock bytes;

    if (! quor::wav_encoding::encode (buffer, rate, 32, bytes))
        return fail (quor::SiblingFileWriter::describeFailure (file, "the WAV writer refused the audio"));

    if (! file.getParentDirectory().isDirectory())
        return fail (quor::SiblingFileWriter::describeFailure (file, "there is no folder " + file.getParentDirectory().getFullPathName()));

    // The writer names the reason: a folder, a FIFO or a device in the file's place, a name
    // too long.
    if (const auto r = quor::SiblingFileWriter::write (file, [&bytes] (juce::OutputStream& out) { return out.write (bytes.getData(), bytes.getSize()); });
        r.failed())
        return fail (quor::SiblingFileWriter::describeFailure (file, r.getErrorMessage()));

    return juce::Result::ok();
}

// Applies the --set values through the node's own parameter callbacks, so the node must already be
// initialised. Names are compared exactly, including case. The first bad value or unknown name
// ends the run; values before it have been applied by then, but no audio has been processed.
juce::Result setParameters (nodeflow::OpaqueNode& node, const juce::StringPairArray& values)
{
    for (const auto& name : values.getAllKeys())
    {
        double value = 0.0;

        if (! parseNumber (values[name], value))
            return fail ("The value of " + name + " is not a number: " + values[name]);

        bool found = false;

        for (const auto& p : node.parameters)
        {
            if (p.getName() == name)
            {
                p.callback.call (value);
                found = true;
            }
        }

        if (! found)
        {
            // The message lists the names the node does have, so that a misspelt one can be
            // corrected from the output alone.
            juce::StringArray names;

            for (const auto& p : node.parameters)
                names.add (p.getName());

            return fail ("Unknown parameter " + name + " (the node has " + names.joinIntoString (", ") + ")");
        }
    }

    return juce::Result::ok();
}

// Processes the buffer in place. blockSize must be at least 1, or the loop would not advance;
// parsing keeps --block between 1 and 65536.
void process (nodeflow::OpaqueNode& node, juce::AudioBuffer<float>& buffer, int blockSize)
{
    for (int pos = 0; pos < buffer.getNumSamples(); pos += blockSize)
    {
        // Mono audio leaves the second pointer null, and numChannels is then 1 so that the node is
        // told of one channel.
        float* channels[2] = { buffer.getWritePointer (0, pos), buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, pos) : nullptr };
        nodeflow::ProcessBlockData data;
        data.data = channels;
        data.numChannels = juce::jmin (2, buffer.getNumChannels());
        // The last block is cut to what is left: 48000 samples in blocks of 512 make 93 full
        // blocks and a final one of 384.
        data.numSamples = juce::jmin (blockSize, buffer.getNumSamples() - pos);
        node.process (data);
    }
}

} // namespace node_runner_detail

// Copies the ring's content into a local buffer and prints its first 16 samples under the names
// from getTelemetryNames. Call it after processing, while the ring still holds the record.
juce::Result writeTelemetryFile (const juce::File& file, quor::SimpleRingBuffer& ring)
{
    using node_runner_detail::fail;

    juce::AudioBuffer<float> record;
    ring.prepareReadBuffer (record);
    ring.read (record);

    // The first entry, "present", is 1 in a written record. Testing it, after making sure there
    // are 16 samples to index, tells a record from a ring that was not written.
    if (record.getNumSamples() < 16 || record.getSample (0, 0) != 1.0f)
        return fail ("The node wrote no telemetry record");

    juce::String text;

    // Name i labels sample i, each with four decimals, so "present" comes out as "present 1.0000".
    for (int i = 0; i < getTelemetryNames().size(); ++i)
        text << getTelemetryNames()[i] << " " << juce::String (record.getSample (0, i), 4) << "\n";

    // Through a sibling whose write is checked: JUCE's replaceWithText does not look at what its
    // write did, so a disk that filled up half way put the cut record in place of the file and
    // the run answered ok. No folder is made for it; the lines end as they always did here.
    if (const auto r = quor::SiblingFileWriter::replaceText (file, text, "\r\n"); r.failed())
        return fail (quor::SiblingFileWriter::describeFailure (file, r.getErrorMessage()));

    return juce::Result::ok();
}

const juce::StringArray& getTelemetryNames()
{
    // The position in this list is the sample index in the record. Moving, adding or removing a
    // name changes which value it labels, and more than 16 names would also need the size check in
    // writeTelemetryFile raised.
    static const juce::StringArray names { "present", "inputPeakLeftDb", "inputPeakRightDb", "outputPeakLeftDb", "outputPeakRightDb",
                                           "gainReductionDb", "gainReductionStage1Db", "gainReductionStage2Db", "clipActivityPercent",
                                           "shortTermLufs", "integratedLufs", "truePeakDb", "latencyMs", "signalPresent", "sampleRate",
                                           "latencySamples" };
    return names;
}

// Reads the arguments as option and value pairs, then checks the options against each other once
// the loop is done, so their order on the command line does not matter. On failure the options may
// be partly filled and should not be run.
juce::Result parseNodeRunArguments (const juce::StringArray& args, NodeRunOptions& o)
{
    using node_runner_detail::fail;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        // The value is taken as it stands, even when it begins with a dash, which is what lets
        // "--level -12" work.
        const auto value = hasValue ? args[i + 1] : juce::String();

        if (! arg.startsWith ("--"))
            return fail ("Unexpected argument: " + arg);

        if (! hasValue)
            return fail ("Missing value after " + arg);

        // Steps over the value, so the loop's own increment lands on the next option.
        ++i;
        // Stays ok for options that are not numbers; the number branches overwrite it, and one
        // check after the chain covers them together.
        auto read = juce::Result::ok();

        if (arg == "--node")
            o.nodeId = value;
        else if (arg == "--network")
            o.networkFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (arg == "--in")
            o.inputFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (arg == "--out")
            o.outputFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (arg == "--telemetry")
            o.telemetryFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (arg == "--signal")
        {
            // This check matters because generate would turn an unknown name into silence without
            // an error.
            if (! juce::StringArray { "sine", "impulse", "noise", "silence" }.contains (value))
                return fail ("Unknown signal " + value + " (sine, impulse, noise or silence)");

            o.signal = value;
        }
        else if (arg == "--set")
        {
            // The split is at the first "=", so "a=b=c" gives the name "a" and the value "b=c",
            // which is refused later as not a number. Whether the name exists is found out only
            // once there is a node or network to ask.
            const auto name = value.upToFirstOccurrenceOf ("=", false, false).trim();

            if (name.isEmpty() || ! value.contains ("="))
                return fail ("--set needs Name=Value, not " + value);

            // A name given again replaces its earlier value, so the last --set counts.
            o.parameters.set (name, value.fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (arg == "--freq")
            read = quor::argument_number::read (arg, value, 0.001, 1000000.0, o.frequency);
        else if (arg == "--level")
            read = quor::argument_number::read (arg, value, -200.0, 24.0, o.levelDb);
        else if (arg == "--seconds")
            read = quor::argument_number::read (arg, value, 0.001, 3600.0, o.seconds);
        else if (arg == "--rate")
            read = quor::argument_number::read (arg, value, 1000.0, 768000.0, o.sampleRate);
        else if (arg == "--block")
            read = quor::argument_number::readWhole (arg, value, 1, 65536, o.blockSize);
        else
            return fail ("Unknown option " + arg);

        if (read.failed())
            return read;
    }

    if (o.outputFile == juce::File())
        return fail ("No output file (--out)");

    // Both sides are true when neither source is given and both are false when both are given, so
    // equality catches the two wrong cases in one test.
    if ((o.inputFile == juce::File()) == o.signal.isEmpty())
        return fail ("Give either an input file (--in) or a generated signal (--signal)");

    if (o.networkFile != juce::File() && o.telemetryFile != juce::File())
        return fail ("--telemetry is not taken with --network");

    // A generated signal is made whole in memory (at 48 kHz unless --rate says otherwise).
    if (int numSamples = 0; o.signal.isNotEmpty())
        if (const auto r = quor::SignalGenerator::countSamples (o.seconds, node_runner_detail::generatedRate (o), numSamples); r.failed())
            return fail ("--seconds and --rate: " + r.getErrorMessage());

    // A write over a file the run reads (or the other write) would replace what was read.
    using quor::distinct_files::checkOutput;

    if (auto r = checkOutput ({ "--out", o.outputFile }, { { "--in", o.inputFile }, { "--network", o.networkFile } }); r.failed())
        return r;

    if (auto r = checkOutput ({ "--telemetry", o.telemetryFile }, { { "--in", o.inputFile }, { "--network", o.networkFile }, { "--out", o.outputFile } });
        r.failed())
        return r;

    return juce::Result::ok();
}

// Looks the node up by id in a factory of its own, so nothing needs registering with the
// framework's host. The order then matters: the input is read first because prepare needs its rate
// and channel count, and the rings and parameter values are set before prepare so that the first
// block already runs with them.
juce::Result runNode (const NodeRunOptions& o)
{
    using namespace node_runner_detail;

    Factory factory;
    int index = -1;
    juce::StringArray ids;

    for (int i = 0; i < factory.getNumNodes(); ++i)
    {
        // The ids are collected along the way for the error message below.
        ids.add (factory.getId (i));

        if (factory.getId (i) == o.nodeId)
            index = i;
    }

    if (index < 0)
        return fail ("Unknown node " + o.nodeId + " (the project has " + ids.joinIntoString (", ") + ")");

    juce::AudioBuffer<float> buffer;
    double rate = 0.0;
    auto result = readInput (o, buffer, rate);

    if (result.failed())
        return result;

    nodeflow::OpaqueNode node;
    factory.initOpaqueNode (&node, index, false);

    // Every display buffer the node uses gets a ring; the last one carries the telemetry.
    juce::Array<quor::SimpleRingBuffer::Ptr> rings;
    // External data is addressed by one index across the data types, with display buffers after
    // the four types summed here. A node that has display buffers only gets 0, so its rings take
    // the indices 0, 1, 2 and so on.
    const auto firstDisplay = node.numDataObjects[0] + node.numDataObjects[1] + node.numDataObjects[2] + node.numDataObjects[3];

    for (int i = 0; i < node.numDataObjects[(int) sigex::ExternalData::DataType::DisplayBuffer]; ++i)
    {
        quor::SimpleRingBuffer::Ptr ring (new quor::SimpleRingBuffer());
        // One channel of 512 samples, which leaves room for the 16 telemetry entries that
        // writeTelemetryFile reads.
        ring->setRingBufferSize (1, 512);
        sigex::ExternalData view;
        view.dataType = (int) sigex::ExternalData::DataType::DisplayBuffer;
        view.obj = ring.get();
        node.setExternalData (view, firstDisplay + i);
        rings.add (ring);
    }

    result = setParameters (node, o.parameters);

    if (result.failed())
        return result;

    try
    {
        // The channel count is limited to two exactly as in process, so the node is prepared for
        // the layout it will be given.
        node.prepare ({ rate, o.blockSize, juce::jmin (2, buffer.getNumChannels()), nullptr });
    }
    catch (const nodeflow::Error& e)
    {
        return fail (nodeflow::Error::getErrorMessage (e));
    }

    process (node, buffer, o.blockSize);
    result = writeOutput (o.outputFile, buffer, rate);

    if (result.wasOk() && o.telemetryFile != juce::File())
    {
        // The audio file has already been written at this point; only the telemetry part of the
        // run fails.
        if (rings.isEmpty())
            return fail ("The node " + o.nodeId + " has no display buffer for a telemetry record");

        result = writeTelemetryFile (o.telemetryFile, *rings.getLast());
    }

    node.destroyObject();
    return result;
}

namespace node_runner_detail
{
/** A network file is read with these bounds; deeper nesting than a network may hold is
    refused before it is parsed. */
constexpr quor::BoundedXmlReader::Limits networkFileLimits { 16 * 1024 * 1024, 200000, 200 };
constexpr quor::BoundedXmlReader::TreeLimits networkTreeLimits { 100000, 256, 1024 * 1024 };

/** The network's own holder: no engine around it. */
struct StandaloneHolder : public nodeflow::NetworkHolder
{
    // Clears the networks while this object is still whole, before the base class destructor runs.
    ~StandaloneHolder() override { clearAllNetworks(); }
};

/** The first "Node" tree with the id, depth first. */
juce::ValueTree findNodeTree (const juce::ValueTree& tree, const juce::String& id)
{
    // The tree itself is tested before its children, so the root can be found by its id as well. A
    // ValueTree is a handle to shared data: what the caller changes in the returned tree changes
    // the network.
    if (tree.hasType (nodeflow::PropertyIds::Node) && tree[nodeflow::PropertyIds::ID].toString() == id)
        return tree;

    for (const auto& c : tree)
        if (auto found = findNodeTree (c, id); found.isValid())
            return found;

    return {};
}

/** Writes each value into its parameter tree: "node.Parameter" or a root "Parameter". */
juce::Result setTreeParameters (juce::ValueTree networkTree, const juce::StringPairArray& values)
{
    namespace ids = nodeflow::PropertyIds;
    // readNetworkFile has made sure that the first child is a "Node", so this is the root node.
    const auto root = networkTree.getChild (0);

    for (const auto& name : values.getAllKeys())
    {
        double value = 0.0;

        if (! parseNumber (values[name], value))
            return fail ("The value of " + name + " is not a number: " + values[name]);

        // The name is split at the first dot: "a.b" means parameter "b" of node "a", and "a.b.c"
        // means parameter "b.c" of node "a". Without a dot the root's id is used, for the messages
        // only.
        const auto nodeId = name.containsChar ('.') ? name.upToFirstOccurrenceOf (".", false, false) : root[ids::ID].toString();
        const auto parameterId = name.containsChar ('.') ? name.fromFirstOccurrenceOf (".", false, false) : name;
        auto node = name.containsChar ('.') ? findNodeTree (root, nodeId) : root;
        // Looking up children of an invalid tree just gives another invalid tree, so this line may
        // run before the node is checked.
        auto parameter = node.getChildWithName (ids::Parameters).getChildWithProperty (ids::ID, parameterId);

        if (! node.isValid())
            return fail ("Unknown node " + nodeId + " in --set " + name);

        // For the root, the parameter must already be in the file. This also holds when the root
        // is addressed by its id with a dot, since the comparison is on the tree found and not on
        // how it was named.
        if (! parameter.isValid() && node == root)
            return fail ("Unknown parameter " + parameterId + " of node " + nodeId + " in --set " + name);

        // A node stores only the parameters that differ from its defaults; the node checks
        // the name once it exists (checkSetParameters).
        if (! parameter.isValid())
        {
            parameter = juce::ValueTree (ids::Parameter);
            parameter.setProperty (ids::ID, parameterId, nullptr);
            node.getOrCreateChildWithName (ids::Parameters, nullptr).appendChild (parameter, nullptr);
        }

        parameter.setProperty (ids::Value, value, nullptr);
    }

    return juce::Result::ok();
}

/** Every "node.Parameter" that was set names a parameter the built node has. */
juce::Result checkSetParameters (nodeflow::DspNetwork& network, const juce::StringPairArray& values)
{
    for (const auto& name : values.getAllKeys())
    {
        // Names without a dot belong to the root, and setTreeParameters has already refused those
        // that are missing there.
        if (! name.containsChar ('.'))
            continue;

        const auto nodeId = name.upToFirstOccurrenceOf (".", false, false);
        const auto parameterId = name.fromFirstOccurrenceOf (".", false, false);
        auto* node = network.getNodeWithId (nodeId);

        if (node == nullptr || node->getParameterFromName (parameterId) == nullptr)
            return fail ("Unknown parameter " + parameterId + " of node " + nodeId + " in --set " + name);
    }

    return juce::Result::ok();
}

// Reads the file into memory within the byte limit, parses it within the XML and tree limits and
// checks its outline. The result is assigned only on success, so a failure leaves the caller's
// tree as it was.
juce::Result readNetworkFile (const juce::File& file, juce::ValueTree& result)
{
    juce::MemoryBlock bytes;

    // Through the door: a FIFO would block the open, /dev/zero never ends.
    if (const auto r = quor::outside_data::readBytes (file, networkFileLimits.maxBytes, bytes); r.failed())
        return fail ("Can't read the network file " + file.getFullPathName() + ": " + r.getErrorMessage());

    juce::ValueTree tree;
    const auto r = quor::BoundedXmlReader::readTree (bytes.getData(), bytes.getSize(), networkFileLimits, networkTreeLimits, tree);

    if (r.failed())
        return fail ("The network file " + file.getFullPathName() + " is not valid: " + r.getErrorMessage());

    // A tree with no children gives an invalid first child, which has no type, so an empty network
    // is refused here too.
    if (! tree.hasType (nodeflow::PropertyIds::Network) || ! tree.getChild (0).hasType (nodeflow::PropertyIds::Node))
        return fail ("The network file " + file.getFullPathName() + " holds no \"Network\" with a root node");

    result = tree;
    return juce::Result::ok();
}
} // namespace node_runner_detail

// Prepares everything that can fail cheaply, the file, the values and the input, before a network
// is built. Problems from building and preparing are then gathered and reported together, and no
// output is written unless there are none.
juce::Result runNetwork (const NodeRunOptions& o)
{
    using namespace node_runner_detail;

    Factory::registerWithFrontendHost();

    juce::ValueTree tree;
    auto result = readNetworkFile (o.networkFile, tree);

    // The values have to be in the tree before the network is built from it below.
    if (result.wasOk())
        result = setTreeParameters (tree, o.parameters);

    juce::AudioBuffer<float> buffer;
    double rate = 0.0;

    if (result.wasOk())
        result = readInput (o, buffer, rate);

    if (result.failed())
        return result;

    juce::StringArray problems;
    // The error function is shared by all networks and holds a reference to the local list, so it
    // must not outlive this call.
    nodeflow::DspNetwork::setCreationErrorFunction ([&problems] (const juce::String& m) { problems.add (m); });
    // Declared after the list, so it is destroyed first and the function is reset while the list
    // still exists, on early returns as well.
    const juce::ScopeGuard restoreErrorFunction { [] { nodeflow::DspNetwork::setCreationErrorFunction (nullptr); } };

    // Declared before the network pointer, so this function's reference to the network is released
    // before the holder is destroyed.
    StandaloneHolder holder;
    nodeflow::DspNetwork::Ptr network = new nodeflow::DspNetwork (holder, tree, false);
    const int numChannels = juce::jmin (2, buffer.getNumChannels());

    if (auto r = checkSetParameters (*network, o.parameters); r.failed())
        return r;

    try
    {
        network->setNumChannels (numChannels);
        network->prepareToPlay (rate, o.blockSize);
    }
    catch (const nodeflow::Error& e)
    {
        // Kept with the other problems instead of returned at once, so the messages registered for
        // single nodes are reported as well.
        problems.add (nodeflow::Error::getErrorMessage (e));
    }

    // Counted separately from the messages: an error that gives no text for a listed node still
    // stops the run.
    const auto numErrors = network->getErrorRegistry().getNumErrors();

    for (auto* n : network->getNodeList())
        if (auto message = network->getErrorRegistry().getErrorMessage (n); message.isNotEmpty())
            problems.add (message);

    if (network->getRootNode() == nullptr)
        problems.add ("The network has no root node");

    if (! problems.isEmpty() || numErrors > 0)
        return fail ("The network " + tree[nodeflow::PropertyIds::ID].toString() + " can't run:\n" + problems.joinIntoString ("\n"));

    for (int pos = 0; pos < buffer.getNumSamples(); pos += o.blockSize)
    {
        float* channels[2] = { buffer.getWritePointer (0, pos), numChannels > 1 ? buffer.getWritePointer (1, pos) : nullptr };
        network->process (channels, numChannels, juce::jmin (o.blockSize, buffer.getNumSamples() - pos));
    }

    return writeOutput (o.outputFile, buffer, rate);
}

// Each stage has its own way out: unreadable arguments return 2, a help request prints the usage
// to standard output and returns 0, and a failed parse or run prints its message and the usage to
// standard error and returns 1.
int runNodeCommandLine (int argc, char** argv)
{
    // An argument that is not UTF-8 text is refused before any file is read or written.
    juce::StringArray args;

    if (const auto r = quor::utf8::readArguments (argc, argv, args); r.failed())
    {
        std::cerr << r.getErrorMessage() << "\n";
        return 2;
    }

    const char* const usageText =
        "usage: orvo-run [--node ID | --network FILE.xml] (--in FILE.wav | --signal sine|impulse|noise|silence [--freq HZ] [--level DB] [--seconds S])\n"
        "                [--rate HZ] [--block N] [--set Name=Value]... --out FILE.wav [--telemetry FILE]\n";

    if (quor::asksForHelp (args))
    {
        std::cout << usageText;
        return 0;
    }

    // Keeps JUCE's message manager alive for the rest of the function, so it outlasts the nodes
    // and networks made inside the run.
    juce::ScopedJuceInitialiser_GUI juce;

    NodeRunOptions options;
    auto result = parseNodeRunArguments (args, options);

    if (result.wasOk())
        result = options.networkFile != juce::File() ? runNetwork (options) : runNode (options);

    if (result.failed())
    {
        std::cerr << result.getErrorMessage() << "\n" << usageText;
        return 1;
    }

    return 0;
}

} // namespace project
