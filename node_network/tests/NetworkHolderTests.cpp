// The network holder: networks by id, the active network, the saved form and its restore
// (checked by outside tools), and the text form of embedded networks.

#include "NetworkTestFixture.h"

#include "compression/zstd/ZCompressor.h"
#include "node_network/containers/ParallelNode.h"
#include "node_network/containers/SoftBypassNode.h"
#include "node_network/core/EmbeddedNetworkText.h"
#include "quor_test/CapturedLog.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "tools/valuetree/BoundedValueTreeReader.h"

using namespace nodeflow;
using namespace nodeflow::testfamily;

namespace holder_tests
{
/** A folder of its own for the files of one test, deleted afterwards. */
struct TemporaryFolder
{
    // Runs before the member is destroyed, so dir still names the folder here. It also runs when a
    // failed ASSERT or a GTEST_SKIP leaves the test body early.
    ~TemporaryFolder() { dir.deleteRecursively(); }
    const juce::File dir = quor::test::createUniqueTemporaryFolder ("quor-network");
};
} // namespace holder_tests

using holder_tests::TemporaryFolder;

// Googletest constructs this fixture anew for each test, so the ids and the active network of one
// test never reach the next.
struct NetworkHolderTest : public ::testing::Test
{
    // Declared before the holder, so it is constructed first and still exists while the holder and
    // its networks are destroyed.
    CreationErrors errors;
    Holder holder;
};

TEST_F (NetworkHolderTest, GetOrCreateMakesOneNetworkPerIdAndActivatesIt)
{
    auto* a = holder.getOrCreate ("alpha");
    ASSERT_NE (a, nullptr);
    EXPECT_EQ (holder.getActiveNetwork(), a);

    const auto& tree = a->getValueTree();
    // A new network is not empty: its tree has one child, the root chain, which carries the id of
    // the network. Other tests rely on this when they pass the network's id as the parent of a new
    // node.
    ASSERT_EQ (tree.getNumChildren(), 1);
    EXPECT_EQ (tree.getChild (0).getType().toString(), "Node");
    EXPECT_EQ (tree.getChild (0)["FactoryPath"].toString(), "container.chain");
    EXPECT_EQ (tree.getChild (0)["ID"].toString(), "alpha");

    auto* b = holder.getOrCreate ("beta");
    EXPECT_EQ (holder.getActiveNetwork(), b);
    // Asking for a known id gives back the same object and only moves the active network: alpha,
    // then beta, then alpha again. The id list keeps the order of creation and gains no duplicate.
    EXPECT_EQ (holder.getOrCreate ("alpha"), a);
    EXPECT_EQ (holder.getActiveNetwork(), a);
    EXPECT_EQ (holder.getNetworkIds(), juce::StringArray ({ "alpha", "beta" }));

    holder.clearAllNetworks();
    // Clearing must drop the active network together with the list. The null here is what callers
    // have to expect afterwards.
    EXPECT_EQ (holder.getActiveNetwork(), nullptr);
    EXPECT_EQ (holder.getNumNetworks(), 0);
}

TEST_F (NetworkHolderTest, SavingWithoutNetworksWritesNothing)
{
    juce::ValueTree processor ("Processor");
    processor.setProperty ("ID", "p", nullptr);
    // A plain assignment of a ValueTree shares the same data, so the comparison below would hold
    // whatever saveNetworks did. The deep copy makes it meaningful.
    const auto before = processor.createCopy();
    holder.saveNetworks (processor);
    EXPECT_TRUE (processor.isEquivalentTo (before));
}

TEST_F (NetworkHolderTest, RestoringRebuildsEveryNetworkAndLeavesTheLastActive)
{
    // This network shows that a restore replaces the list: "old" must be gone afterwards, not
    // stand beside "first" and "second".
    holder.getOrCreate ("old");
    const auto state = makeProcessorTree ({ makeNetworkTree ("first", { makeGainTree ("g", 0.5) }),
                                            makeNetworkTree ("second") });

    holder.restoreNetworks (state);
    EXPECT_EQ (holder.getNetworkIds(), juce::StringArray ({ "first", "second" }));
    EXPECT_EQ (holder.getActiveNetwork()->getNetworkId(), "second");
    // Index 0 is the first entry of the saved state, because the list follows the order of the
    // entries.
    EXPECT_NE (holder.getNetwork (0)->getNodeWithId ("g"), nullptr);

    // The networks work on copies: the restored state is left as it was.
    EXPECT_FALSE (state.getChild (0).getChild (0).hasProperty ("Bypassed"));

    // A tree without "Networks" keeps what the holder has.
    holder.restoreNetworks (juce::ValueTree ("Processor"));
    EXPECT_EQ (holder.getNumNetworks(), 2);
}

TEST_F (NetworkHolderTest, UnusableEntriesAreSkippedWithAConsoleLine)
{
    // Declared before the restore, so that the console lines written during it are caught.
    quor::test::CapturedLog log;
    juce::ValueTree foreign ("Something");
    // A Network tree with an id but no root node. The restore looks for a network of that id
    // elsewhere and, finding none, logs it and goes on.
    juce::ValueTree unknownReference ("Network");
    unknownReference.setProperty ("ID", "nowhere", nullptr);

    // Both unusable entries come before the good one, so a restore that stopped at the first
    // problem would leave the list empty and fail the test.
    holder.restoreNetworks (makeProcessorTree ({ foreign, unknownReference, makeNetworkTree ("good") }));

    EXPECT_EQ (holder.getNetworkIds(), juce::StringArray ({ "good" }));
    // The message counts entries from 1: the foreign tree is the first child, hence "entry 1".
    EXPECT_TRUE (log.contains ("entry 1 is a Something"));
    EXPECT_TRUE (log.contains ("\"nowhere\" wasn't found"));
}

TEST_F (NetworkHolderTest, AStateWithTooManyNetworksRestoresTheFirstOnes)
{
    quor::test::CapturedLog log;
    juce::Array<juce::ValueTree> many;

    // Twenty entries beyond the limit, with distinct ids n0, n1 and so on, so that none can be
    // refused as a duplicate. The restore must end with exactly maxNumNetworks and say that it
    // left some out.
    for (int i = 0; i < NetworkHolder::maxNumNetworks + 20; ++i)
        many.add (makeNetworkTree ("n" + juce::String (i)));

    holder.restoreNetworks (makeProcessorTree (many));
    EXPECT_EQ (holder.getNumNetworks(), NetworkHolder::maxNumNetworks);
    EXPECT_TRUE (log.contains ("only the first"));
}

TEST_F (NetworkHolderTest, SavedNetworksAreWellFormedXmlWithTheIdsInListOrder)
{
    // GTEST_SKIP leaves the test body, so a machine without these programs reports a skipped test
    // and not a failed one.
    if (! quor::test::isProgramAvailable ({ "xmllint", "--version" }) || ! quor::test::isProgramAvailable ({ "python3", "--version" }))
        GTEST_SKIP() << "xmllint and python3 are needed";

    // The ids are not in alphabetical order, so a sorted list would show. The last one has an
    // ampersand, angle brackets and quotes, which have to be escaped in an XML attribute and must
    // come back unchanged.
    for (const auto* id : { "zeta", "alpha", "mid & <odd> \"quoted\"" })
    {
        auto* n = holder.getOrCreate (id);
        // The empty second argument gives no node id of its own; the third names the parent. The
        // root chain has the network's id, so each network gets one gain node directly below its
        // root.
        n->createAndAdd ("test.gain", {}, id);
    }

    juce::ValueTree processor ("Processor");
    holder.saveNetworks (processor);

    const TemporaryFolder folder;
    const auto file = folder.dir.getChildFile ("state.xml");
    ASSERT_TRUE (file.replaceWithText (processor.toXmlString()));

    juce::String output;
    EXPECT_EQ (quor::test::runProgram ({ "xmllint", "--noout", file.getFullPathName() }, &output), 0) << output;

    // Prints one line per network: its id, the id of its root node and the number of nodes in the
    // root. For the first network that is "zeta|zeta|1". A parser outside JUCE reads the file
    // here, so an error shared by JUCE's writer and reader can't hide.
    const juce::String script = "import sys, xml.etree.ElementTree as E\n"
                                "root = E.parse(sys.argv[1]).getroot()\n"
                                "for n in root.find('Networks'):\n"
                                "    print(n.get('ID') + '|' + n[0].get('ID') + '|' + str(len(n[0].find('Nodes'))))\n";

    // An ASSERT, because the output is compared next and would be meaningless after a failed run.
    ASSERT_EQ (quor::test::runProgram ({ "python3", "-c", script, file.getFullPathName() }, &output), 0) << output;
    EXPECT_EQ (juce::StringArray::fromLines (output.trim()),
               juce::StringArray ({ "zeta|zeta|1", "alpha|alpha|1", "mid & <odd> \"quoted\"|mid & <odd> \"quoted\"|1" }));

    // And the same file restores the same networks.
    Holder restored;
    // Goes through the text of the file and a second holder, so nothing the first holder keeps in
    // memory can help the restore.
    restored.restoreNetworks (juce::ValueTree::fromXml (file.loadFileAsString()));
    EXPECT_EQ (restored.getNetworkIds(), holder.getNetworkIds());
}

//==============================================================================
struct EmbeddedText : public ::testing::Test
{
    CreationErrors errors;
};

TEST_F (EmbeddedText, ANetworkTreeSurvivesItsTextForm)
{
    // A gain inside a nested chain makes the round trip cover children at more than one depth. The
    // values 0.25 and 1.5 are exact in binary.
    auto tree = makeNetworkTree ("embedded", { makeGainTree ("a", 0.25), makeNodeTree ("container.chain", "box", { makeGainTree ("b", 1.5) }) });
    const auto text = EmbeddedNetworkText::write (tree);

    ASSERT_TRUE (text.containsChar ('.'));
    // JUCE's base-64 form begins with the number of decoded bytes in decimal, followed by a dot.
    EXPECT_TRUE (text.upToFirstOccurrenceOf (".", false, false).containsOnly ("0123456789"));

    juce::ValueTree back;
    ASSERT_TRUE (EmbeddedNetworkText::read (text, back).wasOk());
    // Compares types, properties and children through the whole tree, not just the root.
    EXPECT_TRUE (back.isEquivalentTo (tree));

    // An empty text is no network.
    juce::ValueTree none ("Kept");
    // The result starts as a valid tree, so finding it invalid afterwards proves that reading an
    // empty text clears it. That differs from a failed read, which leaves the caller's tree alone.
    // Writing an invalid tree gives the empty text again, so the two agree.
    EXPECT_TRUE (EmbeddedNetworkText::read ({}, none).wasOk());
    EXPECT_FALSE (none.isValid());
    EXPECT_EQ (EmbeddedNetworkText::write ({}), "");
}

TEST_F (EmbeddedText, DamagedTextsFailWithAReasonAndChangeNothing)
{
    const auto good = EmbeddedNetworkText::write (makeNetworkTree ("n", { makeGainTree ("a", 1.0) }));

    // The 11 bytes are the characters without the terminating null. The block encodes to correct
    // base-64, so the reader gets past the text and has to refuse the content.
    juce::MemoryBlock notAFrame ("plain bytes", 11);
    juce::MemoryBlock foreignTree;
    {
        // The stream may reserve more than it writes and trims the block to the written size when
        // it is destroyed. The scope must therefore end before foreignTree is compressed.
        juce::MemoryOutputStream out (foreignTree, false);
        juce::ValueTree ("Processor").writeToStream (out);
    }
    juce::MemoryBlock foreignFrame;
    // A correct frame holding a correct tree of type Processor. Nothing but the check of the
    // tree's type is left to refuse it.
    ASSERT_TRUE (zstd::ZCompressor<zstd::NoDictionaryProvider<void>>().compress (foreignTree, foreignFrame).wasOk());

    // The cases fail at different stages: no byte count, no characters, a count far beyond the
    // data, a truncated or altered text, bytes that are no frame, a tree of the wrong type and a
    // character outside the alphabet. The altered character is the fifth after the dot: an A
    // becomes B and anything else becomes A, so the text differs whatever stood there.
    const juce::String cases[] = {
        "no dot at all",
        "12.",                                           // count without characters
        "99999999999999." + good.fromFirstOccurrenceOf (".", false, false),
        good.substring (0, good.length() - 3),           // cut short
        good.replaceSection (good.indexOf (".") + 5, 1, good[good.indexOf (".") + 5] == 'A' ? "B" : "A"), // one character changed
        notAFrame.toBase64Encoding(),
        foreignFrame.toBase64Encoding(),
        good + "!",
    };

    for (const auto& text : cases)
    {
        // The type serves as a marker: it must still be there after the failure, so a caller can
        // keep its old tree when a read fails.
        juce::ValueTree result ("Untouched");
        const auto r = EmbeddedNetworkText::read (text, result);
        EXPECT_TRUE (r.failed()) << text.substring (0, 40);
        EXPECT_TRUE (r.getErrorMessage().startsWith ("Embedded network: ")) << r.getErrorMessage();
        EXPECT_TRUE (result.hasType ("Untouched"));
    }
}

TEST_F (EmbeddedText, OutsideToolsDecodeTheTextToTheSameIds)
{
    for (const auto* program : { "node", "zstd", "python3" })
        if (! quor::test::isProgramAvailable ({ program, "--version" }))
            GTEST_SKIP() << program << " is needed";

    // Node ids are expected in document order, parent before children, so the nesting decides the
    // expected output at the end of the test.
    auto tree = makeNetworkTree ("outside", { makeGainTree ("first", 0.5), makeNodeTree ("container.chain", "box", { makeGainTree ("second", 1.0) }) });
    const TemporaryFolder folder;
    const auto& dir = folder.dir;
    ASSERT_TRUE (dir.getChildFile ("network.txt").replaceWithText (EmbeddedNetworkText::write (tree)));

    // JUCE's base-64: "<count>." then 6-bit groups, least significant bits first, over its own alphabet.
    const juce::String nodeScript = R"(
const fs = require('fs');
const text = fs.readFileSync(process.argv[2], 'utf8').trim();
const dot = text.indexOf('.');
const count = parseInt(text.substring(0, dot), 10);
const alphabet = '.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+';
const out = Buffer.alloc(count);
let bit = 0;
for (const ch of text.substring(dot + 1)) {
  const v = alphabet.indexOf(ch);
  if (v < 0) { process.exit(2); }
  for (let b = 0; b < 6; ++b, ++bit) {
    if (bit >= count * 8) break;
    if (v & (1 << b)) out[bit >> 3] |= 1 << (bit & 7);
  }
}
fs.writeFileSync(process.argv[3], out);
)";
    // The script fills the bytes from bit 0 upwards, six bits per character, and drops bits past
    // the count. "1.AA" gives one byte of 65: A has index 1, so the first sets bit 0 and the
    // second bit 6. A character outside the alphabet ends the script with exit code 2, which fails
    // the run below.
    ASSERT_TRUE (dir.getChildFile ("decode.js").replaceWithText (nodeScript));

    // JUCE's binary value tree: type name, properties (name, var), children; var kinds by tag.
    const juce::String pythonScript = R"(
import sys
data = open(sys.argv[1], 'rb').read()
pos = 0
def compressed_int():
    global pos
    n = data[pos]; pos += 1
    v = int.from_bytes(data[pos:pos + n], 'little'); pos += n
    return v
def cstring():
    global pos
    end = data.index(b'\0', pos)
    s = data[pos:end].decode('utf-8'); pos = end + 1
    return s
def var():
    global pos
    size = compressed_int()
    tag = data[pos]
    value = data[pos + 1:pos + size]
    pos += size
    if tag == 5:
        return value[:-1].decode('utf-8')
    return None
ids = []
def tree():
    kind = cstring()
    props = {}
    for _ in range(compressed_int()):
        name = cstring()
        props[name] = var()
    if kind == 'Node':
        ids.append(props.get('ID'))
    for _ in range(compressed_int()):
        tree()
tree()
print(' '.join(ids))
)";
    // Integers are stored as a length byte and that many little-endian bytes: 2, 0, 1 means 256.
    // The size of a var includes its tag byte, so values of other kinds can be skipped without
    // decoding; strings lose their terminating null. An id is noted before the children are read,
    // which gives parent-first order.
    ASSERT_TRUE (dir.getChildFile ("read_tree.py").replaceWithText (pythonScript));

    const auto path = [&dir] (const char* name) { return dir.getChildFile (name).getFullPathName(); };
    juce::String output;

    // Each program reads the file written by the one before: text to compressed frame, frame to
    // binary tree, tree to ids. The steps use ASSERT because a later one has no input if an
    // earlier one failed.
    ASSERT_EQ (quor::test::runProgram ({ "node", path ("decode.js"), path ("network.txt"), path ("frame.zst") }, &output), 0) << output;
    ASSERT_EQ (quor::test::runProgram ({ "zstd", "-d", "-q", "-f", path ("frame.zst"), "-o", path ("tree.bin") }, &output), 0) << output;
    ASSERT_EQ (quor::test::runProgram ({ "python3", path ("read_tree.py"), path ("tree.bin") }, &output), 0) << output;

    // Ids are collected from trees of type Node alone, so "outside" here is the id of the root
    // chain, not that of the Network tree around it.
    EXPECT_EQ (output.trim(), "outside first box second");
}

//==============================================================================
// The fuzzers' seeds (written by node_network/fuzz/make_seeds.py from JUCE's formats)
// as fixtures: what the readers make of them.

namespace holder_tests
{
// Depends on an environment variable. The tests that loop over seeds first assert that the folder
// exists, so a run without the variable ends with one hint and not with a failure for each seed.
juce::File getSeedFolder (const char* fuzzer)
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", {}))
        .getChildFile ("node_network/fuzz/seeds").getChildFile (fuzzer);
}

juce::ValueTree readSeedState (const char* name)
{
    juce::MemoryBlock bytes;
    getSeedFolder ("holderrestore").getChildFile (name).loadFileAsData (bytes);
    juce::ValueTree state;
    // ASSERT macros can't be used in a function that returns a value. A failed read is reported
    // with the seed's name and the test goes on with the tree as it is.
    EXPECT_TRUE (quor::BoundedValueTreeReader::read (bytes, state).wasOk()) << name;
    return state;
}
} // namespace holder_tests

TEST_F (NetworkHolderTest, TheRestoreSeedsGiveTheirNetworks)
{
    using holder_tests::readSeedState;
    quor::test::CapturedLog log;
    ASSERT_TRUE (holder_tests::getSeedFolder ("holderrestore").isDirectory()) << "run through ctest (QUOR_SOURCE_DIR)";

    struct Case
    {
        const char* file;
        juce::StringArray networks;
        int numNodesOfFirst;
    };

    const Case cases[] = {
        { "two_networks.bin", { "a", "b" }, 4 },         // the second "g" gets the id g1
        { "reference_and_foreign.bin", { "c" }, 1 },      // no compiled nodes here; a foreign entry
        { "unknown_paths.bin", { "d" }, 3 },              // the unknown path is left out
        { "deep.bin", { "deep" }, DspNetwork::maxNestingDepth },
        { "containers.bin", { "k" }, 20 },                // every container kind
        { "mismatched_root.bin", { "e" }, 2 },
    };

    for (const auto& c : cases)
    {
        // The same holder serves all cases. Each restore replaces the networks of the case before,
        // so the ids must match exactly.
        holder.restoreNetworks (readSeedState (c.file));
        EXPECT_EQ (holder.getNetworkIds(), c.networks) << c.file;

        // If the restore gave no network, the id comparison above has already failed; the check
        // avoids using a null pointer.
        if (auto* first = holder.getNetwork (0))
        {
            EXPECT_EQ (first->getNodeList().size(), c.numNodesOfFirst) << c.file;
        }
    }

    // Uses what the last case left behind, so mismatched_root.bin has to stay at the end of the
    // table.
    auto* e = holder.getNetwork (0);
    ASSERT_NE (e, nullptr);
    // A root whose id differs from the network's is not refused: the network is restored and the
    // mismatch stands as an error on its root node.
    EXPECT_EQ (e->getErrorRegistry().getError (e->getRootNode()).code, (uint32_t) Error::RootIdMismatch);
    // The number in this id doesn't fit into 32 bits. The node must still be found under its full,
    // unchanged id.
    EXPECT_NE (e->getNodeWithId ("osc99999999999"), nullptr);
}

TEST_F (NetworkHolderTest, TheContainersSeedPreparesAndRunsWithItsHostileSettingsKeptOrClamped)
{
    holder.restoreNetworks (holder_tests::readSeedState ("containers.bin"));
    auto* k = holder.getNetwork (0);
    ASSERT_NE (k, nullptr);

    k->setNumChannels (2);
    k->prepareToPlay (48000.0, 64);

    // The MIDI chain refuses the frame context; everything else prepares.
    auto& registry = k->getErrorRegistry();
    EXPECT_EQ (registry.getError (k->getNodeWithId ("mc")).code, (uint32_t) Error::IllegalFrameCall);
    // Together with the line above: the one error belongs to "mc", so no other node refused the
    // preparation.
    EXPECT_EQ (registry.getNumErrors(), 1);

    EXPECT_EQ (dynamic_cast<BranchNode*> (k->getNodeWithId ("br"))->getCurrentIndex(), 0) << "no number: kept";
    EXPECT_EQ (dynamic_cast<SoftBypassNode*> (k->getNodeWithId ("sb"))->getSmoother().getSmoothingTime(), 1000);

    // The child's error keeps the network from running: the block passes, finite.
    juce::AudioBuffer<float> audio (2, 64);
    audio.clear();
    // A single impulse in silence: the gain of the whole network can be read from this one sample.
    audio.setSample (0, 3, 1.0f);
    // The buffer hands out an array of constant pointers while process takes float**, hence the
    // cast.
    k->process (const_cast<float**> (audio.getArrayOfWritePointers()), 2, 64);
    EXPECT_EQ (audio.getSample (0, 3), 1.0f);

    // Without the MIDI chain the whole tree runs: split (x0.5 + multi x1), then the rest x1.
    k->getNodeWithId ("f2")->getValueTree().getChildWithName (ids::Nodes).removeAllChildren (nullptr);
    // The error goes away with the removed node. The next block runs without another call of
    // prepareToPlay.
    EXPECT_EQ (registry.getNumErrors(), 0);
    k->process (const_cast<float**> (audio.getArrayOfWritePointers()), 2, 64);
    // The sample is still 1.0 because the first block passed unchanged. The split adds its
    // branches: 1.0 x 0.5 + 1.0 x 1 = 1.5.
    EXPECT_FLOAT_EQ (audio.getSample (0, 3), 1.5f);
}

TEST_F (EmbeddedText, TheTextSeedsReadAsTheirTrees)
{
    struct Case
    {
        const char* file;
        bool reads;
        // Children of the Network tree itself, checked only for texts that read: 1 with a root
        // node, 0 without.
        int numChildren;
    };

    const Case cases[] = {
        { "gains.txt", true, 1 },
        { "empty_root.txt", true, 0 },
        { "foreign_tree.txt", false, 0 },
    };

    ASSERT_TRUE (holder_tests::getSeedFolder ("embeddednetworktext").isDirectory()) << "run through ctest (QUOR_SOURCE_DIR)";

    for (const auto& c : cases)
    {
        const auto text = holder_tests::getSeedFolder ("embeddednetworktext").getChildFile (c.file).loadFileAsString();
        juce::ValueTree tree;
        EXPECT_EQ (EmbeddedNetworkText::read (text, tree).wasOk(), c.reads) << c.file;

        if (c.reads)
        {
            EXPECT_TRUE (tree.hasType ("Network")) << c.file;
            EXPECT_EQ (tree.getNumChildren(), c.numChildren) << c.file;
        }
    }
}
