// Hostile input, each case in a process of its own with a limit of 10 s of processor time (quor-network-run):
// every node of every node family prepared at sample rates from 0 to 1 GHz, and the stored and
// generated hostile network files. None may crash or hang; outputs stay finite; messages stay
// bounded; above 768 kHz the nodes around rate-sized JUCE processors give the rate error.

#include "HostileNetworkFiles.h"

#include "quor_test/ProcessCpuTime.h"
#include "quor_test/ThreadCpuTime.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "tools/platform/ProcessGroupChild.h"

#include <map>
#include <thread>

namespace nodeflow::testfamily
{
namespace
{

// Of uninstrumented work: a sanitizer build's runner does the same work more slowly.
constexpr int timeLimitMs = (int) (10000 * quor::test::sanitizerTimeFactor);

struct RunResult
{
    bool endedInTime = false;
    int exitCode = -1;
    juce::StringArray lines;
};

RunResult runRunner (const juce::StringArray& arguments)
{
    juce::StringArray commandLine { QUOR_NETWORK_RUNNER };
    commandLine.addArray (arguments);

    quor::ProcessGroupChild child;
    RunResult result;

    if (! child.start (commandLine))
        return result;

    // The output is read on its own thread, so the time limit holds while nothing arrives.
    juce::MemoryOutputStream output;
    std::thread reader ([&]
    {
        char buffer[4096];

        for (int n; (n = child.readOutput (buffer, (int) sizeof (buffer))) > 0;)
            output.write (buffer, (size_t) n);
    });

    // The limit is the runner's processor time: a hang spins or waits past it, while a loaded
    // machine only stretches the wall clock (the wall bound is the backstop for a child that
    // waits without spinning).
    const auto wallStart = juce::Time::getMillisecondCounterHiRes();

    while (! (result.endedInTime = child.waitForExit (50)))
    {
        const auto cpu = quor::test::processSeconds ((pid_t) child.getProgramId());

        if (cpu > timeLimitMs / 1000.0 || juce::Time::getMillisecondCounterHiRes() - wallStart > 30.0 * timeLimitMs)
            break;
    }

    child.endGroup();
    reader.join();

    result.exitCode = child.getExitCode();
    result.lines.addLines (output.toString());
    result.lines.removeEmptyStrings();
    return result;
}

/** The lines of one network: its summary line and the "  error:" / "  message:" lines below. */
struct NetworkLines
{
    juce::String summary;
    juce::StringArray errors, messages;
};

std::map<juce::String, NetworkLines> parse (const juce::StringArray& lines)
{
    std::map<juce::String, NetworkLines> result;
    juce::String current;

    for (const auto& l : lines)
    {
        if (l.startsWith ("  error: "))
            result[current].errors.add (l.fromFirstOccurrenceOf ("  error: ", false, false));
        else if (l.startsWith ("  message: "))
            result[current].messages.add (l.fromFirstOccurrenceOf ("  message: ", false, false));
        else
            result[current = l.upToFirstOccurrenceOf (" ", false, false)].summary = l;
    }

    return result;
}

/** The type paths of each family, from a network's own families (in this process). */
std::map<juce::String, juce::StringArray> familyPaths (NetworkFixture& f, const juce::StringArray& families)
{
    std::map<juce::String, juce::StringArray> result;
    f.build (makeNetworkTree ("families"));

    for (auto* factory : f.network->getFactories())
        if (families.contains (factory->getId().toString()))
            result[factory->getId().toString()] = factory->getModuleList();

    f.network = nullptr;
    return result;
}

struct HostileInputProcesses : public NetworkFixture
{
};

TEST_F (HostileInputProcesses, EveryNodeOfEveryFamilyAtHostileRatesRunsFiniteAndRefusesRatesAbove768kHz)
{
    const juce::StringArray families { "core", "math", "envelope", "routing", "analyse", "fx", "control", "dynamics", "filters", "jdsp" };

    // Around a processor whose buffers JUCE sizes by the rate.
    const juce::StringArray rateSized { "fx.reverb", "jdsp.jchorus", "jdsp.jlinkwitzriley", "jdsp.jdelay", "jdsp.jdelay_thiran",
                                        "jdsp.jdelay_cubic", "jdsp.jpanner" };

    // The square root of the negative half of the noise is NaN: the operator's own signal rule.
    const juce::StringArray nanBySignal { "math.sqrt" };

    const auto paths = familyPaths (*this, families);
    ASSERT_EQ ((int) paths.size(), families.size());

    for (const auto& family : families)
    {
        for (const double rate : { 0.0, 1.0, 8000.0, 192000.0, 1.3e6, 1.0e7, 1.0e9 })
        {
            const auto what = family + " at " + juce::String (rate, 0) + " Hz";
            const auto r = runRunner ({ "--family", family, "--rate", juce::String (rate, 0) });

            ASSERT_TRUE (r.endedInTime) << what;
            ASSERT_TRUE (r.exitCode == 0 || r.exitCode == 1) << what << ": exit " << r.exitCode; // no signal
            const auto networks = parse (r.lines);
            ASSERT_EQ ((int) networks.size(), paths.at (family).size()) << what << "\n" << r.lines.joinIntoString ("\n");

            for (const auto& path : paths.at (family))
            {
                ASSERT_EQ (networks.count (path), 1u) << what << " " << path;
                const auto& n = networks.at (path);
                EXPECT_TRUE (nanBySignal.contains (path) || n.summary.contains ("finite=1")) << what << ": " << n.summary;
                EXPECT_TRUE (n.messages.isEmpty()) << what << ": " << n.messages.joinIntoString ("; ");

                const bool rateError = n.errors.joinIntoString ("; ").contains ("Samplerate mismatch");
                const bool expected = rateSized.contains (path) && rate > 768000.0;
                EXPECT_EQ (rateError, expected) << what << " " << path << ": " << n.errors.joinIntoString ("; ");

                if (expected)
                {
                    EXPECT_TRUE (n.errors[0].contains ("(expected: `768000`)")) << n.errors[0];
                }
            }
        }
    }
}

/** The generated hostile files: the value table's rows, a capped file and a deep one. */
juce::Array<juce::File> writeGeneratedFiles (const juce::File& folder)
{
    juce::Array<juce::File> files;

    const auto write = [&] (const juce::String& name, const juce::ValueTree& tree)
    {
        auto f = folder.getChildFile (name);

        if (auto xml = tree.createXml())
            xml->writeTo (f);

        files.add (f);
    };

    for (const char* bad : { "nan", "inf", "-inf", "1e308", "-1e308" })
    {
        auto mul = makeNodeTree ("math.mul", "op");
        juce::ValueTree parameters (ids::Parameters), p (ids::Parameter);
        p.setProperty (ids::ID, "Value", nullptr);
        p.setProperty (ids::MinValue, 0.0, nullptr);
        p.setProperty (ids::MaxValue, 1.0, nullptr);
        p.setProperty (ids::Value, bad, nullptr);
        parameters.appendChild (p, nullptr);
        mul.appendChild (parameters, nullptr);
        write (juce::String ("value_") + bad + ".xml", makeNetworkTree ("net", { mul }));
    }

    juce::Array<juce::ValueTree> siblings;

    for (int i = 0; i < 100000; ++i)
        siblings.add (makeNodeTree ("math.mul", "m" + juce::String (i)));

    write ("siblings_100000.xml", makeNetworkTree ("big", siblings));

    // Damaged forms: unknown paths, a root of another id, a cut-off file.
    write ("unknown_paths.xml", makeNetworkTree ("net", { makeNodeTree ("nosuch.node", "a"), makeNodeTree ("math", "b"),
                                                          makeNodeTree ("", "c") }));
    auto mismatched = makeNetworkTree ("net", { makeNodeTree ("math.mul", "m") });
    mismatched.getChild (0).setProperty (ids::ID, "other", nullptr);
    write ("mismatched_root.xml", mismatched);

    const auto text = folder.getChildFile ("siblings_100000.xml").loadFileAsString();
    auto cut = folder.getChildFile ("cut_off.xml");
    cut.replaceWithText (text.substring (0, text.length() / 2));
    files.add (cut);

    // 10,000 nested chains, written as text (a value tree that deep takes long to build).
    juce::String deep ("<Network ID=\"deep\">");

    for (int i = 0; i < 10000; ++i)
        deep << "<Node FactoryPath=\"container.chain\" ID=\"c" << i << "\"><Nodes>";

    for (int i = 0; i < 10000; ++i)
        deep << "</Nodes></Node>";

    deep << "</Network>";
    auto deepFile = folder.getChildFile ("nested_10000.xml");
    deepFile.replaceWithText (deep);
    files.add (deepFile);
    return files;
}

TEST_F (HostileInputProcesses, EveryHostileNetworkFileLoadsWithinTheTimeLimitAndBoundedMessages)
{
    const auto folder = quor::test::createUniqueTemporaryFolder ("hostile_networks");
    const juce::ScopeGuard removeFolder { [folder] { folder.deleteRecursively(); } };

    juce::Array<juce::File> files;

    for (const auto& entry : juce::RangedDirectoryIterator (hostileNetworkFolder(), false, "*.xml"))
        files.add (entry.getFile());

    ASSERT_GE (files.size(), 5);
    files.addArray (writeGeneratedFiles (folder));

    for (const auto& f : files)
    {
        const auto r = runRunner ({ "--network", f.getFullPathName() });
        ASSERT_TRUE (r.endedInTime) << f.getFileName();
        EXPECT_EQ (r.exitCode, 0) << f.getFileName() << "\n" << r.lines.joinIntoString ("\n");
        ASSERT_FALSE (r.lines.isEmpty()) << f.getFileName();

        if (f.getFileName() == "siblings_100000.xml")
        {
            const auto networks = parse (r.lines);
            ASSERT_EQ (networks.size(), 1u);
            EXPECT_EQ (networks.begin()->second.messages,
                       juce::StringArray ("The network has 100000 nodes; only the first 4096 were created"));
        }
    }
}

} // namespace
} // namespace nodeflow::testfamily
