// The preset utilities beside the main controller: the compressed tree file (read back by
// Python's zlib and by JUCE), written so that a failed write keeps the old file; unique ids
// for a group's modules; the changed flag; the yes/no answer off the message thread; the
// current controller and the alert look without a factory; an audio file written by sox.

#include "core/main_controller/PresetHandler.h"
#include "core/processors/ModulatorSynthGroup.h"
#include "core/processors/ProcessorTree.h"
#include "core/processors/ProcessorTypeIterator.h"
#include "core/tests/SynthTestProcessors.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/ReadOnlyPlace.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <thread>

namespace quor::test
{
namespace
{
juce::ValueTree makeThreeLevelTree()
{
    juce::ValueTree root ("Collection");
    root.setProperty ("Name", "Bank A", nullptr);

    for (int i = 0; i < 3; ++i)
    {
        juce::ValueTree preset ("Preset");
        preset.setProperty ("Index", i, nullptr);
        preset.setProperty ("Gain", 0.25 * i, nullptr);

        juce::ValueTree control ("Control");
        control.setProperty ("id", "knb" + juce::String (i), nullptr);
        control.setProperty ("value", i * 1.5, nullptr);
        preset.appendChild (control, nullptr);
        root.appendChild (preset, nullptr);
    }

    return root;
}

/** Python's zlib.decompress (a 15-bit window with a zlib header) of the file, as base 64. */
juce::MemoryBlock decompressWithPython (const juce::File& file)
{
    const auto script = "import base64, sys, zlib\n"
                        "data = open(sys.argv[1], 'rb').read()\n"
                        "sys.stdout.write(base64.b64encode(zlib.decompress(data, 15)).decode())\n";

    juce::String output;

    if (runProgram ({ "/usr/bin/python3", "-c", script, file.getFullPathName() }, &output) != 0)
    {
        ADD_FAILURE() << output;
        return {};
    }

    juce::MemoryOutputStream bytes;
    juce::Base64::convertFromBase64 (bytes, output.trim());
    return bytes.getMemoryBlock();
}

} // namespace

TEST (PresetUtilities, ACompressedTreeReadsBackInPythonAndJuceAndAnInvalidTreeStaysInvalid)
{
    const auto folder = createUniqueTemporaryFolder ("compressed_tree");
    const auto file = folder.getChildFile ("Bank.qpr");
    const auto tree = makeThreeLevelTree();

    ASSERT_TRUE (PresetHandler::writeValueTreeCompressed (tree, file).wasOk());

    const auto bytes = decompressWithPython (file);
    ASSERT_GT (bytes.getSize(), 0u) << "python3's zlib reads the file";
    const auto back = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    EXPECT_TRUE (back.isEquivalentTo (tree));

    juce::MemoryBlock written;
    file.loadFileAsData (written);
    EXPECT_EQ (written, PresetHandler::compressValueTree (tree)) << "the file is exactly the compressed bytes";

    ASSERT_TRUE (PresetHandler::writeValueTreeCompressed (juce::ValueTree(), file).wasOk());
    const auto emptyBytes = decompressWithPython (file);
    ASSERT_GT (emptyBytes.getSize(), 0u);
    EXPECT_FALSE (juce::ValueTree::readFromData (emptyBytes.getData(), emptyBytes.getSize()).isValid());

    // Nothing but the file itself is left in the folder (no sibling).
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    folder.deleteRecursively();
}

TEST (PresetUtilities, AFailedWriteKeepsTheOldFileAndSaysSo)
{
    const auto folder = createUniqueTemporaryFolder ("compressed_tree_ro");
    const auto file = folder.getChildFile ("Bank.qpr");
    ASSERT_TRUE (PresetHandler::writeValueTreeCompressed (makeThreeLevelTree(), file).wasOk());

    juce::MemoryBlock before;
    file.loadFileAsData (before);

    {
        const ReadOnlyPlace readOnly (folder);

        if (! readOnly.isEnforced())
            GTEST_SKIP() << "the folder stays writable for this user";

        juce::ValueTree other ("Collection");
        other.setProperty ("Name", "replacement", nullptr);
        const auto r = PresetHandler::writeValueTreeCompressed (other, file);
        EXPECT_TRUE (r.failed());
        EXPECT_TRUE (r.getErrorMessage().contains (file.getFullPathName())) << r.getErrorMessage();
    }

    juce::MemoryBlock after;
    file.loadFileAsData (after);
    EXPECT_EQ (after, before) << "the collection is still there";

    folder.deleteRecursively();
}

TEST (PresetUtilities, AWriteThatRunsOutOfSpaceKeepsTheOldFile)
{
    const auto folder = createUniqueTemporaryFolder ("compressed_tree_full");
    const auto file = folder.getChildFile ("Bank.qpr");
    ASSERT_TRUE (PresetHandler::writeValueTreeCompressed (juce::ValueTree ("Small"), file).wasOk());

    juce::MemoryBlock before;
    file.loadFileAsData (before);

    // A large collection that cannot be written: files may grow no further than 64 bytes,
    // as on a full disk (the signal that would end the process is ignored, the write fails).
    juce::ValueTree large ("Collection");

    for (int i = 0; i < 200; ++i)
        large.setProperty ("p" + juce::String (i), juce::Uuid().toString(), nullptr);

    juce::Result r = juce::Result::ok();

    {
        const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit previous {};
        getrlimit (RLIMIT_FSIZE, &previous);
        rlimit small = previous;
        small.rlim_cur = 64;
        setrlimit (RLIMIT_FSIZE, &small);

        r = PresetHandler::writeValueTreeCompressed (large, file);

        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    EXPECT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().startsWith (file.getFullPathName() + " could not be written")) << r.getErrorMessage();

    juce::MemoryBlock after;
    file.loadFileAsData (after);
    EXPECT_EQ (after, before) << "the old file is untouched";
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "the sibling was removed";

    EXPECT_TRUE (PresetHandler::writeValueTreeCompressed (large, folder).failed()) << "a folder is not a file";
    folder.deleteRecursively();
}

TEST (PresetUtilities, UniqueIdsForTheModulesOfAGroupsChildChains)
{
    MainController mc;
    DeferredDeletionWaiter waiter;
    auto* root = mc.getMainSynthChain();

    // An earlier module of the tree already holds "Gate1".
    root->getGainChain()->getHandler()->add (new GateEnvelope (&mc, "Gate1", 8), nullptr);

    auto* group = new ModulatorSynthGroup (&mc, "Group", 8);
    root->getHandler()->add (group, nullptr);
    auto* a = new TestSineSynth (&mc, "A", 8); // brings a module "Gate" in its gain chain
    auto* b = new TestSineSynth (&mc, "B", 8);
    group->getHandler()->add (a, nullptr);
    group->getHandler()->add (b, nullptr);
    b->getGainChain()->getHandler()->add (new GateEnvelope (&mc, "Gate1", 8), nullptr);

    PresetHandler::setUniqueIdsForChildren (group);

    // Every module of the tree (the fixed internal chains share their names and are no modules).
    juce::StringArray ids;
    ProcessorTypeIterator<Processor> all (root);

    while (auto* p = all.getNext())
        if (dynamic_cast<Chain*> (p) == nullptr || dynamic_cast<ModulatorSynth*> (p) != nullptr)
            ids.add (p->getId());

    juce::StringArray unique (ids);
    unique.removeDuplicates (false);
    EXPECT_EQ (unique.size(), ids.size()) << ids.joinIntoString (", ");

    for (auto* synth : { a, b })
        for (int i = 0; i < synth->getGainChain()->getHandler()->getNumProcessors(); ++i)
            EXPECT_TRUE (synth->getGainChain()->getHandler()->getProcessor (i)->getId().startsWith ("Gate"));

    EXPECT_EQ (group->getId(), "Group") << "the group itself keeps its id";
    EXPECT_EQ (a->getId(), "A");
}

TEST (PresetUtilities, ChangedFlagCurrentControllerAndTheAnswersOffTheMessageThread)
{
    PresetHandler::markMainControllerChanged (nullptr); // nothing happens

    auto first = std::make_unique<MainController>();
    EXPECT_EQ (PresetHandler::getCurrentMainController(), first.get());
    auto second = std::make_unique<MainController>();
    EXPECT_EQ (PresetHandler::getCurrentMainController(), second.get());
    first.reset();
    EXPECT_EQ (PresetHandler::getCurrentMainController(), second.get()) << "destroying an older one leaves the newest current";

    {
        struct Owned : ControlledObject { using ControlledObject::ControlledObject; };
        Owned o (second.get());
        EXPECT_FALSE (second->isChanged());
        PresetHandler::markMainControllerChanged (&o);
        EXPECT_TRUE (second->isChanged());
    }

    second.reset();
    EXPECT_EQ (PresetHandler::getCurrentMainController(), nullptr);

    // Off the message thread the answer is yes without a window.
    int windows = 0;
    const auto previous = PresetHandler::setWindowFunction ([&windows] (auto, auto&, auto&, int) { ++windows; return false; });
    bool answer = false;
    std::thread tool ([&answer] { answer = PresetHandler::askYesNoOnMessageThread ("Title", "Message"); });
    tool.join();
    EXPECT_TRUE (answer);
    EXPECT_EQ (windows, 0);

    EXPECT_FALSE (PresetHandler::askYesNoOnMessageThread ("Title", "Message")) << "on the message thread the window answers";
    EXPECT_EQ (windows, 1);
    PresetHandler::setWindowFunction (previous);

    // Without a factory from the widgets, an alert window gets JUCE's own look.
    PresetHandler::setAlertLookAndFeelFactory (nullptr);
    EXPECT_NE (PresetHandler::createAlertWindowLookAndFeel(), nullptr);
}

TEST (PresetUtilities, TheAudioReaderOpensAWavThatSoxWrote)
{
    if (! isProgramAvailable ({ "sox", "--version" }))
        GTEST_SKIP() << "needs sox (scripts/setup.sh)";

    const auto folder = createUniqueTemporaryFolder ("sox_wav");
    const auto wav = folder.getChildFile ("sine.wav");
    ASSERT_EQ (runProgram ({ "sox", "-n", "-r", "48000", "-c", "2", "-b", "24", wav.getFullPathName(), "synth", "0.5", "sine", "1000" }), 0);

    auto reader = PresetHandler::createAudioReader (wav);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ ((int) reader->numChannels, 2);
    EXPECT_EQ (reader->lengthInSamples, 24000);
    EXPECT_EQ ((int) reader->bitsPerSample, 24);

    // A 1 kHz sine at 48 kHz: sample 12 is a quarter period in (sox writes full scale, 0 dBFS).
    juce::AudioBuffer<float> b (2, 48);
    reader->read (&b, 0, 48, 0, true, true);
    EXPECT_NEAR (std::abs (b.getSample (0, 12)), 1.0f, 0.01f);
    EXPECT_NEAR (b.getSample (0, 0), 0.0f, 0.01f);
    folder.deleteRecursively();
}

} // namespace quor::test
