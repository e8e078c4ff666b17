// quor-network-run: loads networks from outside (a stored network file, or every node of a
// node family on its own), prepares them at a sample rate and runs 1024 samples of noise
// through them, so that hostile files and rates are tried in a process of their own (a crash
// or a hang ends only this program; the caller keeps a time limit).
//
//   quor-network-run --network FILE [--rate HZ]
//   quor-network-run --family ID --rate HZ
//
// Prints one line per network: "<name> finite=<0|1> errors=<n> messages=<n> rms=<output RMS>"
// (the RMS of the finite output samples, so a changed parameter shows in it), followed by the
// network's error texts ("  error: ...") and its creation messages ("  message: ..."), at most
// maxListedLines of each. Exits 0 when every output was finite and no network gave more than
// maxMessages messages, 1 otherwise, 2 for bad arguments (an argument that is not UTF-8 text
// among them).

#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkFileReader.h"
#include "node_network/core/NetworkHolder.h"
#include "node_network/core/NetworkIds.h"
#include "tools/platform/HeadlessApplication.h"
#include "tools/text/ArgumentNumber.h"
#include "tools/text/HelpRequest.h"
#include "tools/text/Utf8.h"

#include <cmath>
#include <iostream>

namespace
{
using namespace nodeflow;
namespace ids = PropertyIds;

constexpr int numSamples = 1024;
constexpr int blockSize = 512;
constexpr int maxMessages = 64;
constexpr int maxListedLines = 8;

/** Creation messages and log lines of one network. */
struct Messages : public juce::Logger
{
    void logMessage (const juce::String& m) override { lines.add (m); }
    juce::StringArray lines;
};

struct Outcome
{
    bool finite = true;
    int numMessages = 0;
    double rms = 0.0;
};

juce::AudioBuffer<float> makeNoise()
{
    juce::Random r (42);
    juce::AudioBuffer<float> b (2, numSamples);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, r.nextFloat() * 2.0f - 1.0f);

    return b;
}

Outcome runNetwork (const juce::String& name, const juce::ValueTree& tree, double rate)
{
    Messages messages;
    juce::Logger::setCurrentLogger (&messages);
    DspNetwork::setCreationErrorFunction ([&messages] (const juce::String& m) { messages.lines.add (m); });

    NetworkHolder holder;
    Outcome outcome;
    juce::StringArray errors;

    {
        DspNetwork::Ptr network = new DspNetwork (holder, tree, false);

        try
        {
            network->setNumChannels (2);
            network->prepareToPlay (rate, (double) blockSize);
        }
        catch (const Error&)
        {
            // Registered for the failing node; the network passes audio through.
        }

        auto audio = makeNoise();

        for (int start = 0; start < numSamples; start += blockSize)
        {
            float* channels[] = { audio.getWritePointer (0, start), audio.getWritePointer (1, start) };
            network->process (channels, 2, juce::jmin (blockSize, numSamples - start));
        }

        double sumOfSquares = 0.0;
        int numFinite = 0;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
            {
                const auto s = audio.getSample (c, i);
                outcome.finite = outcome.finite && std::isfinite (s);

                if (std::isfinite (s))
                {
                    sumOfSquares += (double) s * s;
                    ++numFinite;
                }
            }

        outcome.rms = numFinite > 0 ? std::sqrt (sumOfSquares / numFinite) : 0.0;

        for (auto* n : network->getNodeList())
            if (auto text = network->getErrorRegistry().getErrorMessage (n); text.isNotEmpty())
                errors.add (text);
    }

    DspNetwork::setCreationErrorFunction (nullptr);
    juce::Logger::setCurrentLogger (nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    outcome.numMessages = messages.lines.size();
    std::cout << name << " finite=" << (outcome.finite ? 1 : 0) << " errors=" << errors.size()
              << " messages=" << outcome.numMessages << " rms=" << juce::String (outcome.rms, 6) << "\n";

    for (int i = 0; i < juce::jmin (maxListedLines, errors.size()); ++i)
        std::cout << "  error: " << errors[i].replace ("\n", " ") << "\n";

    for (int i = 0; i < juce::jmin (maxListedLines, messages.lines.size()); ++i)
        std::cout << "  message: " << messages.lines[i].replace ("\n", " ") << "\n";

    std::cout.flush();
    return outcome;
}

juce::ValueTree singleNodeNetwork (const juce::String& path)
{
    juce::ValueTree node (ids::Node), root (ids::Node), nodes (ids::Nodes), network (ids::Network);
    node.setProperty (ids::FactoryPath, path, nullptr);
    node.setProperty (ids::ID, "n", nullptr);
    nodes.appendChild (node, nullptr);
    root.setProperty (ids::FactoryPath, "container.chain", nullptr);
    root.setProperty (ids::ID, "sweep", nullptr);
    root.appendChild (nodes, nullptr);
    network.setProperty (ids::ID, "sweep", nullptr);
    network.appendChild (root, nullptr);
    return network;
}

/** The type paths of the family's nodes ("fx.reverb"), from a network's own node families. */
juce::StringArray familyIds (const juce::String& family)
{
    NetworkHolder holder;
    DspNetwork::Ptr network = new DspNetwork (holder, singleNodeNetwork ("container.chain"), false);

    for (auto* f : network->getFactories())
        if (f->getId().toString() == family)
            return f->getModuleList();

    return {};
}

const char* const usageText = "usage: quor-network-run --network FILE [--rate HZ] | --family ID --rate HZ\n";

int usage()
{
    std::cerr << usageText;
    return 2;
}

int run (const juce::StringArray& args)
{
    juce::String file, family;
    double rate = 44100.0;

    if (const auto& last = args[args.size() - 1]; args.size() % 2 != 0 && last.startsWith ("--"))
    {
        const auto known = juce::StringArray { "--network", "--family", "--rate" }.contains (last);
        std::cerr << (known ? last + " needs a value" : "unknown option " + last) << "\n";
        return usage();
    }

    for (int i = 0; i + 1 < args.size(); i += 2)
    {
        if (args[i] == "--network")
            file = args[i + 1];
        else if (args[i] == "--family")
            family = args[i + 1];
        else if (args[i] == "--rate")
        {
            // Rates from 0 up are tried on purpose; a text that is no number is a mistake.
            if (const auto r = quor::argument_number::read (args[i], args[i + 1], 0.0, 1.0e10, rate); r.failed())
            {
                std::cerr << r.getErrorMessage() << "\n";
                return usage();
            }
        }
        else
        {
            std::cerr << "unknown option " << args[i] << "\n";
            return usage();
        }
    }

    if (file.isEmpty() == family.isEmpty() || args.size() % 2 != 0)
        return usage();

    bool ok = true;
    const auto check = [&ok] (const Outcome& o) { ok = ok && o.finite && o.numMessages <= maxMessages; };

    if (file.isNotEmpty())
    {
        juce::ValueTree tree;
        const auto f = juce::File::getCurrentWorkingDirectory().getChildFile (file);

        if (const auto r = NetworkFileReader::readFile (f, tree); r.failed())
        {
            std::cout << f.getFileName() << " refused: " << r.getErrorMessage() << "\n";
            return 0;
        }

        check (runNetwork (f.getFileName(), tree, rate));
    }
    else
    {
        const auto ids = familyIds (family);

        if (ids.isEmpty())
        {
            std::cerr << "no node family " << family << "\n";
            return 2;
        }

        for (const auto& path : ids)
            check (runNetwork (path, singleNodeNetwork (path), rate));
    }

    return ok ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    // An argument that is not UTF-8 text is a bad argument: refused before any file is read.
    juce::StringArray args;

    if (const auto r = quor::utf8::readArguments (argc, argv, args); r.failed())
    {
        std::cerr << r.getErrorMessage() << "\n";
        return 2;
    }

    if (quor::asksForHelp (args))
    {
        std::cout << usageText;
        return 0;
    }

    quor::installHeadlessApplicationFactory();
    juce::ScopedJuceInitialiser_GUI juceInit;
    return run (args);
}
