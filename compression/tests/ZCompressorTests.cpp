/*
 * Checks the zstd compressor by sending trees, texts, blocks and files through it and comparing
 * what comes back with what went in. The typed tests repeat these round trips for five dictionary
 * providers, while the plain tests look at frame headers, error texts, source limits, conversions,
 * dictionary bytes, tree validation and writes to a full disk. A call reports its outcome through
 * the juce::Result it returns, and many tests check the target next to it, because what a refused
 * call does to its target is part of the contract. Random inputs are made from fixed seeds, so a
 * failing case can be named and run again. The dictionary test also needs QUOR_SOURCE_DIR in its
 * environment.
 */
#include "CompressionTestHelpers.h"

#include "compression/dictionaries/DictionaryProviders.h"
#include "compression/zstd/ZCompressor.h"
#include "quor_test/FullDisk.h"
#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"
#include "tools/platform/RegularFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>

#include <zstd.h>

using namespace compression_test;
using NoDictionary = zstd::ZCompressor<zstd::NoDictionaryProvider<void>>;

// GoogleTest builds a new fixture object for each test, so the compressor's state and the folder
// are shared by the calls inside one test but not between tests.
template <typename Provider>
class CompressorRoundTrip : public ::testing::Test
{
protected:
    // Reused for compressing and expanding within a test, so state left over from one call would
    // show up in the next.
    zstd::ZCompressor<Provider> compressor;
    TemporaryFolder temp;
};

using AllProviders = ::testing::Types<zstd::NoDictionaryProvider<void>,
                                      quor::PresetDictionaryProvider,
                                      quor::JavascriptDictionaryProvider,
                                      quor::UserPresetDictionaryProvider,
                                      quor::SampleMapDictionaryProvider>;
// Every TYPED_TEST below is instantiated once per provider in the list, which makes 25 tests from
// five bodies. A provider added to the list gets all the round trips without further code. The
// fixture is a dependent base class there, which is why the bodies reach its members through
// this->.
TYPED_TEST_SUITE (CompressorRoundTrip, AllProviders);

TYPED_TEST (CompressorRoundTrip, ValueTreeComesBackThroughBlockAndFile)
{
    for (juce::int64 seed = 1; seed <= 5; ++seed)
    {
        // The same tree takes both routes, block and file, so a failure in just one of them points
        // at the target kind and not at the tree.
        const auto tree = makeRandomTree (seed, 4);

        juce::MemoryBlock block;
        ASSERT_TRUE (this->compressor.compress (tree, block).wasOk());
        juce::ValueTree fromBlock;
        ASSERT_TRUE (this->compressor.expand (block, fromBlock).wasOk());
        EXPECT_TRUE (fromBlock.isEquivalentTo (tree)) << "seed " << seed;

        // The seed in the name gives each round a file of its own, so no round writes over a file
        // left by an earlier one.
        auto file = this->temp.getChildFile ("tree" + juce::String (seed) + ".dat");
        ASSERT_TRUE (this->compressor.compress (tree, file).wasOk());
        juce::ValueTree fromFile;
        ASSERT_TRUE (this->compressor.expand (file, fromFile).wasOk());
        EXPECT_TRUE (fromFile.isEquivalentTo (tree)) << "seed " << seed;
    }
}

TYPED_TEST (CompressorRoundTrip, TextAndFileComeBackThroughBlockAndFile)
{
    // The literal is split before the last letter because a hex escape takes in as many hex digits
    // as follow it, and "e" is one: joined, the escape would no longer be a single byte. The
    // suffix is 6 characters but 8 bytes in UTF-8, so a mix-up of character count and byte count
    // cannot pass.
    const auto text = makeRandomLetters (7, 2048) + juce::String (juce::CharPointer_UTF8 (" gr\xc3\xbc\xc3\x9f" "e"));

    juce::MemoryBlock block;
    ASSERT_TRUE (this->compressor.compress (text, block).wasOk());
    juce::String fromBlock;
    ASSERT_TRUE (this->compressor.expand (block, fromBlock).wasOk());
    EXPECT_EQ (fromBlock, text);

    auto frameFile = this->temp.getChildFile ("text.zst");
    ASSERT_TRUE (this->compressor.compress (text, frameFile).wasOk());
    juce::String fromFile;
    ASSERT_TRUE (this->compressor.expand (frameFile, fromFile).wasOk());
    EXPECT_EQ (fromFile, text);

    // From here the source is a file and its raw bytes are the content: 5000 random bytes, with
    // zeros possible anywhere, so nothing on the way may treat them as text.
    auto source = this->temp.getChildFile ("source.bin");
    source.replaceWithData (makeRandomBytes (3, 5000).getData(), 5000);

    juce::MemoryBlock fileBlock;
    ASSERT_TRUE (this->compressor.compress (source, fileBlock).wasOk());
    // The test does not create the folder "sub" itself, so expanding to a file has to cope with a
    // target path whose parent was not made beforehand.
    auto restored = this->temp.getChildFile ("sub/restored.bin");
    ASSERT_TRUE (this->compressor.expand (fileBlock, restored).wasOk());
    EXPECT_TRUE (restored.hasIdenticalContentTo (source));

    auto viaFile = this->temp.getChildFile ("viaFile.zst");
    ASSERT_TRUE (this->compressor.compress (source, viaFile).wasOk());
    auto restoredAgain = this->temp.getChildFile ("restored2.bin");
    ASSERT_TRUE (this->compressor.expand (viaFile, restoredAgain).wasOk());
    EXPECT_TRUE (restoredAgain.hasIdenticalContentTo (source));
}

TYPED_TEST (CompressorRoundTrip, IncompressibleBytesOfEverySizeComeBack)
{
    // The sizes sit at edges of the zstd format. 255, 256 and 257 surround the point where the
    // content size field can no longer be one byte wide, 0 is a frame without content, and 300000
    // is more than two full blocks of 128 KB (262144 bytes), so its frame needs at least three.
    for (size_t size : { (size_t) 0, (size_t) 1, (size_t) 255, (size_t) 256, (size_t) 257, (size_t) 4096, (size_t) 300000 })
    {
        // A new compressor for each size keeps the sizes independent; reuse across sizes has its
        // own test further down.
        zstd::ZCompressor<TypeParam> fresh;
        const auto bytes = makeRandomBytes ((juce::int64) size + 11, size);

        juce::MemoryBlock compressed;
        ASSERT_TRUE (fresh.compress (bytes, compressed).wasOk()) << size;
        // The frame adds a header and block headers to bytes it cannot shorten, so even size 0
        // gives a frame that is not empty.
        EXPECT_GT (compressed.getSize(), size) << "random data cannot shrink";

        juce::MemoryBlock expanded;
        ASSERT_TRUE (fresh.expand (compressed, expanded).wasOk()) << size;
        EXPECT_TRUE (sameBytes (expanded, bytes)) << size;
    }
}

TYPED_TEST (CompressorRoundTrip, InplaceRestoresAndFailureLeavesBlockAlone)
{
    auto block = makeRandomBytes (5, 1000);
    // 1000 random bytes followed by 1500 repetitive ones give 2500 bytes, part of which compresses
    // well. The pointer belongs to a temporary string, which lives until the end of this
    // statement, long enough for append to copy from it.
    block.append (juce::String::repeatedString ("abc", 500).toRawUTF8(), 1500);
    const auto original = block;

    ASSERT_TRUE (this->compressor.compressInplace (block).wasOk());
    // Without this check, a pair of in-place calls that both did nothing would pass the comparison
    // after expanding.
    EXPECT_NE (block, original);
    ASSERT_TRUE (this->compressor.expandInplace (block).wasOk());
    EXPECT_EQ (block, original);

    // These bytes do not form a frame, so the call fails while looking for the content size. The
    // block is source and target at once, so a failure must leave it as it was or the caller's
    // only copy is lost.
    auto notAFrame = makeRandomBytes (9, 64);
    const auto copy = notAFrame;
    auto result = this->compressor.expandInplace (notAFrame);
    EXPECT_EQ (result.getErrorMessage(), "Can't resolve content size");
    EXPECT_EQ (notAFrame, copy);
}

TYPED_TEST (CompressorRoundTrip, OneCompressorExpandsFramesOfDifferentSizesInTurn)
{
    juce::Array<juce::MemoryBlock> contents, frames;

    // Large and small sizes alternate, so that a buffer or length kept from a larger frame would
    // spoil the smaller one after it, for example 12 bytes after 40000, or none after 9000.
    for (int size : { 40000, 12, 9000, 0, 70000, 3 })
    {
        // The size also serves as the seed, so the contents differ from each other and a mixed-up
        // frame is noticed. Exactly that many bytes are copied, without the string's terminating
        // zero.
        auto content = juce::MemoryBlock (makeRandomLetters (size, size).toRawUTF8(), (size_t) size);
        juce::MemoryBlock frame;
        ASSERT_TRUE (this->compressor.compress (content, frame).wasOk());
        contents.add (content);
        frames.add (frame);
    }

    // Expanding starts only when all frames exist, so the one compressor meets the six frames
    // directly after each other with no compression in between.
    for (int i = 0; i < frames.size(); ++i)
    {
        juce::MemoryBlock expanded;
        ASSERT_TRUE (this->compressor.expand (frames[i], expanded).wasOk());
        EXPECT_TRUE (sameBytes (expanded, contents[i])) << "frame " << i;
    }
}

TEST (CompressorFrames, CarryContentSizeAndDictionaryIdButNoChecksum)
{
    const auto content = juce::String::repeatedString ("<Processor Type=\"SynthChain\"/>", 40);
    // A text is compressed together with its terminating zero, hence the extra byte: 30 characters
    // times 40 is 1200, and the header must state 1201.
    const auto expectedSize = (unsigned long long) content.getNumBytesAsUTF8() + 1;

    struct Case { juce::MemoryBlock frame; juce::uint32 dictionaryId; };
    juce::MemoryBlock a, b, c;
    zstd::ZCompressor<quor::PresetDictionaryProvider>().compress (content, a);
    zstd::ZCompressor<quor::SampleMapDictionaryProvider>().compress (content, b);
    NoDictionary().compress (content, c);

    // An id of 0 is how a zstd frame header reports that no dictionary is named, so the frame made
    // without one expects it. The three contents are identical, which leaves the provider as the
    // only difference.
    for (auto& [frame, id] : { Case { a, quor::PresetDictionaryProvider::dictionaryId },
                               Case { b, quor::SampleMapDictionaryProvider::dictionaryId },
                               Case { c, 0u } })
    {
        const auto header = readFrameHeader (frame);
        EXPECT_TRUE (header.validMagic);
        EXPECT_FALSE (header.hasChecksum);
        EXPECT_TRUE (header.hasContentSize);
        EXPECT_EQ (header.contentSize, expectedSize);
        EXPECT_EQ (header.dictionaryId, id);
    }
}

TEST (CompressorFailures, ReportTheirTexts)
{
    NoDictionary compressor;
    TemporaryFolder temp;

    // An empty text is not an empty content, since its terminating zero is compressed too. The
    // frame therefore expands to a block of one byte, yet the first case below shows that the same
    // frame is refused when the target is a String.
    juce::MemoryBlock emptyTextFrame;
    EXPECT_TRUE (compressor.compress (juce::String(), emptyTextFrame).wasOk());
    juce::MemoryBlock expandedEmpty;
    ASSERT_TRUE (compressor.expand (emptyTextFrame, expandedEmpty).wasOk());
    EXPECT_EQ (expandedEmpty.getSize(), 1u) << "the frame holds the single zero byte";

    // The calls are stored and run later in the loop. Their lambdas capture by reference, so the
    // compressor, the folder and the frame above must outlive the array.
    struct Case { const char* what; std::function<juce::Result()> run; const char* expected; };
    // The texts tell which stage failed. "Writing to memory failed" means that the source gave no
    // bytes, "Can't resolve content size" that the bytes have no usable frame header, and
    // "Creation from memory failed" that the frame expanded but its content does not fit the
    // target type.
    const Case cases[] = {
        { "empty text expanded", [&] { juce::String s; return compressor.expand (emptyTextFrame, s); }, "Creation from memory failed" },
        { "empty block", [&] { juce::ValueTree t; return compressor.expand (juce::MemoryBlock(), t); }, "Can't resolve content size" },
        { "random bytes", [&] { juce::ValueTree t; return compressor.expand (makeRandomBytes (1, 300), t); }, "Can't resolve content size" },
        { "missing file", [&] { juce::ValueTree t; return compressor.expand (temp.getChildFile ("missing"), t); }, "Writing to memory failed" },
        { "text that is no frame", [&] { juce::ValueTree t; return compressor.expand (juce::String ("abc"), t); }, "Can't resolve content size" },
        { "tree to text", [&] { juce::String s; return NoDictionary::convert (juce::ValueTree ("A"), s); }, "Can't use String as target for Value" },
        { "bytes that are no tree", [&] {
              // Compressing arbitrary bytes is fine, because a frame does not record what kind of
              // value it holds. The error can therefore appear only on expanding, when a tree is
              // asked for.
              juce::MemoryBlock frame; compressor.compress (makeRandomBytes (4, 100), frame);
              juce::ValueTree t; return compressor.expand (frame, t); }, "Creation from memory failed" },
        { "invalid UTF-8", [&] {
              // The bytes 0xff and 0xfe occur nowhere in valid UTF-8, so the content cannot become
              // a String although the frame itself is intact.
              juce::MemoryBlock frame; compressor.compress (juce::MemoryBlock ("ab\xff\xfe", 4), frame);
              juce::String s; return compressor.expand (frame, s); }, "Creation from memory failed" },
    };

    for (auto& c : cases)
    {
        auto result = c.run();
        EXPECT_TRUE (result.failed()) << c.what;
        EXPECT_EQ (result.getErrorMessage(), juce::String (c.expected)) << c.what;
    }
}

// A file as the source is read only when it is a regular file: a missing file, a folder, a
// link to /dev/zero or a FIFO is refused before a byte is read, both to compress and to
// expand or to convert, where a missing file or /dev/zero compressed to an empty frame as a success and a
// FIFO waited for a writer. An empty regular file still compresses to the frame of no bytes.
// (A file over the cap: the next test.)
TEST (CompressorFailures, AFileSourceThatIsNoRegularFileIsRefused)
{
    NoDictionary compressor;
    TemporaryFolder temp;
    // The last argument sets the size of the oversized file, which the next test uses; here only
    // the folder, the device link and the FIFO matter.
    const auto hostile = quor::test::HostilePaths::make (temp.folder, "source", 1 << 20);
    const auto empty = temp.folder.getChildFile ("empty");
    ASSERT_TRUE (empty.create().wasOk());

    const std::pair<const char*, juce::File> sources[] = {
        { "a missing file", temp.folder.getChildFile ("missing") },
        { "a folder", hostile.folder },
        { "a link to /dev/zero", hostile.deviceLink },
        { "a FIFO", hostile.fifo },
    };

    for (const auto& [what, source] : sources)
    {
        SCOPED_TRACE (what);
        // Opening a FIFO for reading normally blocks until a writer opens it, so a read that got
        // past the refusal could stop the whole run. The guard's callback acts on the FIFO path,
        // which the lambda holds as its own copy, and hasFired tells afterwards whether it was
        // needed.
        quor::test::HangGuard guard ([fifo = hostile.fifo] { quor::test::HostilePaths::releaseFifoReaders (fifo); });
        juce::MemoryBlock frame;
        const auto compressed = compressor.compress (source, frame);
        juce::ValueTree tree;
        const auto expanded = compressor.expand (source, tree);
        juce::MemoryBlock converted;
        const auto conversion = NoDictionary::convert (source, converted);
        // All three reads have to come before this call, since the guard no longer watches over
        // anything that runs after it.
        guard.dismiss();

        EXPECT_FALSE (guard.hasFired()) << "the read waited for a writer";
        EXPECT_EQ (compressed.getErrorMessage(), juce::String ("Writing to memory failed"));
        EXPECT_EQ (frame.getSize(), 0u);
        EXPECT_EQ (expanded.getErrorMessage(), juce::String ("Writing to memory failed"));
        EXPECT_FALSE (tree.isValid());
        EXPECT_EQ (conversion.getErrorMessage(), juce::String ("Writing to memory failed"));
    }

    // The counterpart to the refusals: empty is a valid content, missing is not. A file adds no
    // terminating zero, so 0 bytes come back here, where an empty text gives 1.
    juce::MemoryBlock frame, bytes;
    ASSERT_TRUE (compressor.compress (empty, frame).wasOk());
    ASSERT_TRUE (compressor.expand (frame, bytes).wasOk());
    EXPECT_EQ (bytes.getSize(), 0u);
}

// A regular file given as the source is read only up to the cap of its direction: to compress
// or convert it, the default expansion limit (a frame of more would not expand without a cap
// its caller names), and to expand it, the largest frame whose content fits the caller's
// expansion cap (zstd's bound). A sparse file one byte over is refused by name before a byte
// of it is read, in every direction; one at the cap is read. It was read whole into memory,
// however large (a sparse file of terabytes takes no disk). A cap too large for any frame
// to be held in memory (none named: the largest size) reads at most what a reader takes into
// memory; the file of that size is not read here (2 GB into memory).
TEST (CompressorFailures, AFileSourceOverItsCapIsRefusedBeforeItIsRead)
{
    NoDictionary compressor;
    TemporaryFolder temp;
    const auto contentCap = (juce::int64) zstd::defaultExpansionLimit;
    const auto smallExpansionCap = (size_t) 1 << 20;
    // A frame can be larger than its content, so the cap on the file is higher than the cap on the
    // content: for 1048576 bytes the bound adds 1/256, or 4096, which makes 1052672.
    const auto frameCap = (juce::int64) ZSTD_compressBound (smallExpansionCap);

    // One way of reading a source file, with the largest file size it accepts. The cap is also the
    // number expected in the error text.
    struct Read
    {
        const char* name;
        juce::int64 cap;
        std::function<juce::Result (const juce::File&)> run;
        // Set to false only for the largest cap, where the second half of the loop would load the
        // whole file into memory.
        bool readAtTheCap = true;
    };

    const Read reads[] = {
        { "compress", contentCap, [&] (const juce::File& f) { juce::MemoryBlock frame; return compressor.compress (f, frame); } },
        { "convert", contentCap, [&] (const juce::File& f) { juce::MemoryBlock bytes; return NoDictionary::convert (f, bytes); } },
        { "expand", (juce::int64) ZSTD_compressBound (zstd::defaultExpansionLimit),
          [&] (const juce::File& f) { juce::MemoryBlock bytes; return compressor.expand (f, bytes); } },
        { "expand with a cap of 1 MB", frameCap, [&] (const juce::File& f) { juce::MemoryBlock bytes; return compressor.expand (f, bytes, smallExpansionCap); } },
        { "expand with the largest cap", quor::RegularFile::maxBytesInMemory,
          [&] (const juce::File& f) { juce::MemoryBlock bytes; return compressor.expand (f, bytes, std::numeric_limits<size_t>::max()); }, false },
    };

    for (const auto& read : reads)
    {
        SCOPED_TRACE (read.name);
        // Each way of reading gets a folder of its own, named after it, so the files of different
        // rounds cannot collide.
        const auto over = quor::test::HostilePaths::make (temp.folder.getChildFile (read.name), "source", read.cap).oversized;
        ASSERT_EQ (over.getSize(), read.cap + 1);

        // The counter covers the whole process, so small unrelated reads are allowed for by the 64
        // KB margin. Even the smallest file here, a little over 1 MB, would go far beyond that
        // margin if it were read.
        const auto before = quor::test::bytesReadByProcess();
        const auto refused = read.run (over);
        EXPECT_LT (quor::test::bytesReadByProcess() - before, 64 * 1024) << "refused before reading";
        EXPECT_EQ (refused.getErrorMessage(), "The file " + over.getFullPathName() + " is larger than the limit of " + juce::String (read.cap) + " bytes");

        // At the cap the file is read (zeros: a frame for compress and convert, no frame to expand).
        ASSERT_TRUE (over.deleteFile());

        // The skip comes after the oversized file is deleted, so that file is gone in this case as
        // well.
        if (! read.readAtTheCap)
            continue;

        // The temporary stream creates an empty file and closes it at the end of the statement.
        // The file is then extended to exactly the cap without writing its content, so the pair of
        // sizes, cap and cap + 1, pins the limit to the byte.
        ASSERT_TRUE (juce::FileOutputStream (over).openedOk());
        std::filesystem::resize_file (over.getFullPathName().toStdString(), (std::uintmax_t) read.cap);
        const auto atCap = read.run (over);
        // Only the size refusal is ruled out. Expanding still fails here for another reason, as
        // zeros are not a frame, so asking for success would be wrong.
        EXPECT_FALSE (atCap.getErrorMessage().contains ("larger than the limit")) << atCap.getErrorMessage();
        ASSERT_TRUE (over.deleteFile());
    }
}

TEST (CompressorFailures, AnotherDictionaryOrNoneIsAMismatchAndTargetStays)
{
    const auto tree = makeRandomTree (3);
    juce::MemoryBlock frame;
    ASSERT_TRUE (zstd::ZCompressor<quor::PresetDictionaryProvider>().compress (tree, frame).wasOk());

    // Copies of a ValueTree refer to the same node, and == compares that identity, not the
    // content. A target that still equals the marker was therefore not pointed at another tree.
    const juce::ValueTree marker ("Unchanged");

    // Taking the base class by rvalue reference lets one lambda accept temporary compressors of
    // different provider types, and the call goes through the interface they share.
    auto expandWith = [&] (zstd::ZCompressorBase&& c) {
        auto target = marker;
        auto result = c.expand (frame, target);
        if (result.failed())
            EXPECT_EQ (target, marker);
        else
            EXPECT_TRUE (target.isEquivalentTo (tree));
        return result.getErrorMessage();
    };

    // The frame names the preset dictionary, so another dictionary and none at all must give the
    // same text. The matching provider comes last and shows that the frame itself was good.
    EXPECT_EQ (expandWith (zstd::ZCompressor<quor::JavascriptDictionaryProvider>()), "Dictionary mismatch");
    EXPECT_EQ (expandWith (zstd::ZCompressor<quor::SampleMapDictionaryProvider>()), "Dictionary mismatch");
    EXPECT_EQ (expandWith (NoDictionary()), "Dictionary mismatch");
    EXPECT_EQ (expandWith (zstd::ZCompressor<quor::PresetDictionaryProvider>()), "");
}

TEST (CompressorFailures, DamagedTruncatedOrBoastfulFramesAreRefused)
{
    NoDictionary compressor;
    const auto tree = makeRandomTree (21, 5);
    juce::MemoryBlock frame;
    ASSERT_TRUE (compressor.compress (tree, frame).wasOk());

    // A cut at 3 ends inside the four-byte magic number, 6 leaves little beyond it, half loses
    // much of the data, and size - 1 lacks just the final byte. None of them may hand out a
    // partial tree.
    for (size_t cut : { (size_t) 3, (size_t) 6, frame.getSize() / 2, frame.getSize() - 1 })
    {
        juce::MemoryBlock truncated (frame.getData(), cut);
        juce::ValueTree target;
        EXPECT_TRUE (compressor.expand (truncated, target).failed()) << "cut at " << cut;
        EXPECT_FALSE (target.isValid());
    }

    juce::Random r (5);

    for (int i = 0; i < 200; ++i)
    {
        auto damaged = frame;
        // The index runs from 6 to the last byte, so the magic number stays intact and the damage
        // gets further than the first check. The XOR value is 1 to 255, never 0, so each hit
        // changes the byte it lands on.
        for (int n = 0; n < 3; ++n)
            damaged[(size_t) (6 + r.nextInt ((int) frame.getSize() - 6))] ^= (char) (1 + r.nextInt (255));

        juce::ValueTree target;
        auto result = compressor.expand (damaged, target);
        // The frames carry no checksum, so some damage can go unnoticed and expand to a different
        // tree. Success is therefore allowed, and the rule tested is that the result and the
        // target agree: a valid tree exactly when the call reports success.
        EXPECT_TRUE (result.wasOk() == target.isValid()) << result.getErrorMessage();
    }

    // A single-segment header that claims 2^62 bytes of content, with one empty raw block.
    const juce::uint8 boastful[] = { 0x28, 0xb5, 0x2f, 0xfd, 0xe0,
                                     0, 0, 0, 0, 0, 0, 0, 0x40,
                                     0x01, 0x00, 0x00 };
    juce::MemoryBlock huge (boastful, sizeof (boastful));
    // A size that cannot be honoured gets the same text as a header that cannot be read, so
    // callers cannot tell the two apart by the message.
    EXPECT_EQ (compressor.expandInplace (huge).getErrorMessage(), "Can't resolve content size");
}

TEST (CompressorConversions, ComeBackUnchangedWithoutCompression)
{
    TemporaryFolder temp;
    const auto tree = makeRandomTree (8);
    const auto text = makeRandomLetters (8, 300);

    auto treeFile = temp.getChildFile ("tree.bin");
    // convert is static and makes no frame: it writes the value's plain bytes, so reading them
    // back needs no compressor and no dictionary.
    ASSERT_TRUE (NoDictionary::convert (tree, treeFile).wasOk());
    juce::ValueTree treeBack;
    ASSERT_TRUE (NoDictionary::convert (treeFile, treeBack).wasOk());
    EXPECT_TRUE (treeBack.isEquivalentTo (tree));

    auto textFile = temp.getChildFile ("text.bin");
    ASSERT_TRUE (NoDictionary::convert (text, textFile).wasOk());
    juce::String textBack;
    ASSERT_TRUE (NoDictionary::convert (textFile, textBack).wasOk());
    EXPECT_EQ (textBack, text);

    // A file into a file: the target file holds the source's bytes, and the source keeps them.
    juce::MemoryBlock textBytes;
    ASSERT_TRUE (textFile.loadFileAsData (textBytes));
    const auto copyPath = temp.getChildFile ("copy.bin");
    // The target is passed as a modifiable File, so convert could make it name another file. A
    // separate copy of the path is kept to compare with afterwards.
    auto fileCopy = copyPath;
    ASSERT_TRUE (NoDictionary::convert (textFile, fileCopy).wasOk());
    EXPECT_EQ (fileCopy.getFullPathName(), copyPath.getFullPathName()) << "the target names the file it named";
    juce::MemoryBlock copiedBytes, sourceBytes;
    EXPECT_TRUE (copyPath.loadFileAsData (copiedBytes));
    EXPECT_EQ (copiedBytes, textBytes);
    // The source is read again after the conversion, because a mix-up of source and target would
    // show here and not in the copy.
    EXPECT_TRUE (textFile.loadFileAsData (sourceBytes));
    EXPECT_EQ (sourceBytes, textBytes);

    juce::String sameKind;
    ASSERT_TRUE (NoDictionary::convert (text, sameKind).wasOk());
    EXPECT_EQ (sameKind, text);

    // The target starts with 1000 bytes and the text with its zero is far shorter, so the block
    // has to shrink; old bytes left at the end would show in the size check.
    auto larger = makeRandomBytes (2, 1000);
    ASSERT_TRUE (NoDictionary::convert (text, larger).wasOk());
    EXPECT_EQ (larger.toString(), text) << "a larger target holds exactly the text's bytes afterwards";
    EXPECT_EQ (larger.getSize(), (size_t) text.getNumBytesAsUTF8() + 1);
}

TEST (DictionaryProviders, HandOutStandardDictionariesWithTheirIds)
{
    struct Case { juce::MemoryBlock bytes; juce::uint32 id; const char* file; };
    const Case cases[] = {
        { quor::PresetDictionaryProvider().getDictionary(), 0x47e14fb2, "preset.dict" },
        { quor::JavascriptDictionaryProvider().getDictionary(), 0x32148be8, "javascript.dict" },
        { quor::UserPresetDictionaryProvider().getDictionary(), 0x7f503702, "user_preset.dict" },
        { quor::SampleMapDictionaryProvider().getDictionary(), 0x1b16fb91, "sample_map.dict" },
    };

    // The variable gives the root of the source tree. Without it the dictionary files are not
    // found, and the message below says how to run the tests so that it is set.
    const auto folder = juce::File (juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", {}))
                            .getChildFile ("compression/dictionaries");

    for (auto& c : cases)
    {
        // Must hold before the next two checks, which read bytes 0 to 3 and 4 to 7. As an ASSERT
        // it ends the test instead of letting them read past a short block.
        ASSERT_GE (c.bytes.getSize(), 8u) << c.file;
        // A standard zstd dictionary starts with a magic number and then its id, both
        // little-endian. The id is what a frame header names, so a changed id would make existing
        // frames fail with a dictionary mismatch.
        EXPECT_EQ (juce::ByteOrder::littleEndianInt (c.bytes.getData()), 0xEC30A437u) << c.file;
        EXPECT_EQ (juce::ByteOrder::littleEndianInt (static_cast<const char*> (c.bytes.getData()) + 4), c.id) << c.file;

        juce::MemoryBlock onDisk;
        ASSERT_TRUE (folder.getChildFile (c.file).loadFileAsData (onDisk)) << "run the tests through ctest";
        EXPECT_EQ (c.bytes, onDisk) << c.file;
    }
}

TEST (CompressorValueKinds, TreeBytesWithImpossibleCountsAreRefusedBeforeReading)
{
    // "A", no properties, then a child count of 0x7fffffff: JUCE would reserve
    // room for two billion children before noticing the bytes end.
    const juce::uint8 hugeChildCount[] = { 'A', 0, 0x00, 0x04, 0xff, 0xff, 0xff, 0x7f };
    const juce::uint8 hugePropertyCount[] = { 'A', 0, 0x04, 0xff, 0xff, 0xff, 0x7f, 0x00 };
    const juce::uint8 negativeCount[] = { 'A', 0, 0x81, 0x01, 0x00 };
    const juce::uint8 valueLongerThanData[] = { 'A', 0, 0x01, 'p', 0, 0x01, 0x7f, 0x05, 0x00 };

    // The arrays differ in length, so each case carries a pointer and a size; the arrays must stay
    // in scope until the loop has copied them into blocks.
    struct Case { const juce::uint8* bytes; size_t size; const char* what; };
    const Case cases[] = { { hugeChildCount, sizeof (hugeChildCount), "child count" },
                           { hugePropertyCount, sizeof (hugePropertyCount), "property count" },
                           { negativeCount, sizeof (negativeCount), "negative count" },
                           { valueLongerThanData, sizeof (valueLongerThanData), "value size" } };

    for (auto& c : cases)
    {
        // The target starts out valid so that the second check means something: a refused
        // createFromMemory leaves an invalid tree, unlike a dictionary mismatch in expand, which
        // leaves the caller's tree in place.
        juce::ValueTree target ("Before");
        EXPECT_FALSE (zstd::createFromMemory (juce::MemoryBlock (c.bytes, c.size), target)) << c.what;
        EXPECT_FALSE (target.isValid()) << c.what;
    }

    // The other side of the refusals: trees written by JUCE itself must pass, or the check would
    // reject good data.
    for (juce::int64 seed = 1; seed < 20; ++seed)
    {
        const auto tree = makeRandomTree (seed, 4);
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        EXPECT_TRUE (zstd::isPlausibleBinaryValueTree (out.getData(), out.getDataSize())) << "seed " << seed;
    }
}

TEST (CompressorValueKinds, ValueSizesAreReadTheWayJuceReadsThem)
{
    // A flag whose size count claims 16 bytes: JUCE reads the marker alone, so the bytes
    // after it are a child count (here two billion), not the rest of the value.
    const juce::uint8 flagWithLongCount[] = { 'A', 0, 0x01, 0x01, 'p', 0, 0x01, 0x10, 0x03,
                                              0x04, 0xff, 0xff, 0xff, 0x7f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    // An array that claims more elements than there are bytes.
    const juce::uint8 hugeArray[] = { 'A', 0, 0x01, 0x01, 'p', 0, 0x01, 0x06, 0x07, 0x04, 0xff, 0xff, 0xff, 0x7f, 0x00 };
    // A property with an empty name (JUCE would skip its value).
    const juce::uint8 emptyName[] = { 'A', 0, 0x01, 0x01, 0, 0x01, 0x02, 0x02, 0x00 };

    // make_pair turns each array into a pointer, which lets arrays of different lengths share one
    // list. The sizeof is taken from the array by name, so it still gives the full length.
    for (const auto& [bytes, size] : { std::make_pair (flagWithLongCount, sizeof (flagWithLongCount)),
                                       std::make_pair (hugeArray, sizeof (hugeArray)),
                                       std::make_pair (emptyName, sizeof (emptyName)) })
        EXPECT_FALSE (zstd::isPlausibleBinaryValueTree (bytes, size));

    // Every kind of value JUCE writes is followed exactly.
    juce::ValueTree t ("T");
    // True and false are set separately because JUCE stores them under different markers, and the
    // 64-bit value is too large for an int, so it cannot be stored as one.
    t.setProperty ("i", 7, nullptr);
    t.setProperty ("b", true, nullptr);
    t.setProperty ("f", false, nullptr);
    t.setProperty ("d", 0.5, nullptr);
    t.setProperty ("l", (juce::int64) 1 << 40, nullptr);
    t.setProperty ("s", "text", nullptr);
    // An array inside an array makes the check follow elements that are themselves made of
    // elements.
    t.setProperty ("a", juce::Array<juce::var> { 1, "two", juce::Array<juce::var> { 3.0 } }, nullptr);
    t.setProperty ("m", juce::MemoryBlock ("bin", 3), nullptr);
    t.setProperty ("v", juce::var(), nullptr);
    // The child count comes after all the properties, so a value measured one byte too long or too
    // short would put the check out of step when it gets here.
    t.addChild (juce::ValueTree ("C"), -1, nullptr);

    juce::MemoryOutputStream out;
    t.writeToStream (out);
    EXPECT_TRUE (zstd::isPlausibleBinaryValueTree (out.getData(), out.getDataSize()));
}

// Every way the compressor puts a file in place (a frame, an expanded value, a conversion):
// a disk that fills up half way fails the call and keeps the file that was there, and leaves
// nothing beside it; with room again the file is written.
TEST (CompressorFileTargets, EveryWriteThatRunsOutOfSpaceFailsAndKeepsTheOldFile)
{
    const auto tree = makeRandomTree (3, 4);
    const auto text = makeRandomLetters (3, 3000);
    juce::MemoryBlock frame;
    ASSERT_TRUE (NoDictionary().compress (text, frame).wasOk());
    ASSERT_GT (frame.getSize(), 1000u);
    // Kept apart from the folder of the target, where the number of files is counted after a
    // failed write.
    TemporaryFolder sources;
    const auto textFile = sources.getChildFile ("text.txt");
    ASSERT_TRUE (textFile.replaceWithText (text));

    using Write = std::function<juce::Result (juce::File&)>;
    // Each entry reaches the disk by a different pair of call and source type, and each can be run
    // twice, first on the full disk and then with room.
    const std::pair<const char*, Write> writes[] = {
        { "compress a tree", [&] (juce::File& f) { return NoDictionary().compress (tree, f); } },
        { "compress a text", [&] (juce::File& f) { return zstd::ZCompressor<quor::PresetDictionaryProvider>().compress (text, f); } },
        { "expand a frame", [&] (juce::File& f) { return NoDictionary().expand (frame, f); } },
        { "convert a tree", [&] (juce::File& f) { return NoDictionary::convert (tree, f); } },
        { "convert a text", [&] (juce::File& f) { return NoDictionary::convert (text, f); } },
        { "convert a file", [&] (juce::File& f) { return NoDictionary::convert (textFile, f); } },
    };

    for (const auto& [name, write] : writes)
    {
        TemporaryFolder temp;
        auto file = temp.getChildFile ("target.bin");
        ASSERT_TRUE (file.replaceWithText ("the old file, whole")) << name;

        // Declared outside the block below because it is checked after the disk has room again.
        // juce::Result has no public default constructor, so it starts as ok and is then
        // overwritten.
        juce::Result result = juce::Result::ok();

        {
            // The disk counts as full only while this object lives. The inner block ends it before
            // the checks, so reading the old file and the second write run under normal
            // conditions.
            const quor::test::FullDisk full;
            result = write (file);
        }

        EXPECT_TRUE (result.failed()) << name << ": a cut write is no success";
        EXPECT_EQ (file.loadFileAsString(), "the old file, whole") << name << ": the old file is untouched";
        // The folder was new and held just the target, so a count of 1 also rules out a temporary
        // file left behind by the failed write.
        EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
            << name << ": nothing is left beside it";

        ASSERT_TRUE (write (file).wasOk()) << name << ": with room again it writes";
        // The old text is 19 bytes long, so a size above 500 shows that the new content really
        // took its place.
        EXPECT_GT (file.getSize(), 500) << name;
    }
}
