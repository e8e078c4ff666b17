// The embedded product data as the library hands it out: which types exist, that every
// compressed block is one zstd frame expanding with its dictionary through our compressor,
// and the content of each tree.

#include "ProductParameterTable.h"

#include "compression/dictionaries/DictionaryProviders.h"
#include "compression/zstd/ZCompressor.h"
#include "core/main_controller/ProductFonts.h"
#include "project/data/EmbeddedResources.h"
#include "project/data/ProjectConstants.h"

#include <juce_graphics/juce_graphics.h>
#include <gtest/gtest.h>
#include <zstd.h>

#include <memory>

using namespace quor;
using namespace product_test;

namespace embedded_data_test
{
// Gives the bytes of a block as stored, still compressed. A type without a stream yields an empty
// block, which the size checks or the decompression in the callers then report.
juce::MemoryBlock readBlock (unsigned int type)
{
    // The caller owns the stream it is handed, so it goes straight into a unique_ptr.
    std::unique_ptr<juce::MemoryInputStream> stream (getEmbeddedResourceStream (type));
    juce::MemoryBlock block;

    if (stream != nullptr)
        stream->readIntoMemoryBlock (block);

    return block;
}

// Provider selects the dictionary and has to match the one the block was compressed with. A
// failure is recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value; the caller still gets the tree and goes on with its own checks.
template <typename Provider>
juce::ValueTree expand (unsigned int type)
{
    juce::ValueTree tree;
    const auto result = zstd::ZCompressor<Provider>().expand (readBlock (type), tree);
    EXPECT_TRUE (result.wasOk()) << "type " << type << ": " << result.getErrorMessage();
    return tree;
}

// Keeps the order and any duplicates, so comparing the result with a list checks the number of
// children, their types and their order at once.
juce::StringArray childTypes (const juce::ValueTree& tree)
{
    juce::StringArray types;

    for (const auto& child : tree)
        types.add (child.getType().toString());

    return types;
}

// Resolves a path against the directory named by QUOR_SOURCE_DIR when the test runs, so that
// variable has to point at the source tree for the script comparison below.
juce::File sourceFile (const juce::String& path)
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", {})).getChildFile (path);
}
} // namespace embedded_data_test

using namespace embedded_data_test;

// Asks for types inside the gaps of the numbering, just past its end and at the extremes of
// unsigned int, then for each type that exists.
TEST (EmbeddedData, OnlyTheProductsTypesHaveAStream)
{
    for (unsigned int type : { 0u, 5u, 7u, 9u, 100u, 0xffffffffu })
        EXPECT_EQ (std::unique_ptr<juce::MemoryInputStream> (getEmbeddedResourceStream (type)), nullptr) << "type " << type;

    for (unsigned int type : { 1u, 2u, 3u, 4u, 6u, 8u })
    {
        // Two streams of the same type are open together, so their data pointers can be compared
        // while both are alive.
        std::unique_ptr<juce::MemoryInputStream> a (getEmbeddedResourceStream (type)), b (getEmbeddedResourceStream (type));
        // These have to be ASSERTs, since the lines below dereference both pointers.
        ASSERT_NE (a, nullptr) << "type " << type;
        ASSERT_NE (b, nullptr);
        EXPECT_GT (a->getDataSize(), 0u);
        EXPECT_EQ (a->getData(), b->getData()) << "type " << type << ": the streams read the library's block in place";
        EXPECT_NE (a.get(), b.get()) << "each call hands out a new stream";
    }
}

// Checks the frame with zstd's own functions before expanding it, so a wrong layout is told apart
// from wrong content.
TEST (EmbeddedData, CompressedTreesAreSingleFramesWithTheirDictionary)
{
    struct Case
    {
        unsigned int type;
        juce::uint32 dictionaryId;
        const char* rootType;
        // The provider is a template argument and cannot be stored in a table, so each row carries
        // a pointer to its own instantiation of expand.
        juce::ValueTree (*expandTree) (unsigned int);
    };

    const Case cases[] = {
        { UserPresets, UserPresetDictionaryProvider::dictionaryId, "UserPresets", &expand<UserPresetDictionaryProvider> },
        { ExternalFiles, JavascriptDictionaryProvider::dictionaryId, "ExternalFiles", &expand<JavascriptDictionaryProvider> },
        { ModuleTree, PresetDictionaryProvider::dictionaryId, "Processor", &expand<PresetDictionaryProvider> },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("type " + juce::String (c.type));
        const auto block = readBlock (c.type);
        // zstd reports the size of the first frame only. Equality with the block's size means that
        // nothing follows it; an error code, being a huge value, fails the comparison too.
        EXPECT_EQ (ZSTD_findFrameCompressedSize (block.getData(), block.getSize()), block.getSize()) << "exactly one frame";
        // The id is read from the frame header, without decompressing. It would be 0 if the frame
        // named no dictionary.
        EXPECT_EQ (ZSTD_getDictID_fromFrame (block.getData(), block.getSize()), c.dictionaryId);
        EXPECT_EQ (c.expandTree (c.type).getType().toString(), c.rootType);
    }

    // A frame names its dictionary: another provider's compressor refuses it.
    juce::ValueTree tree;
    // The module tree was written with the preset dictionary, so the script dictionary's id does
    // not match and expand has to report failure rather than return a damaged tree.
    EXPECT_TRUE (zstd::ZCompressor<JavascriptDictionaryProvider>().expand (readBlock (ModuleTree), tree).failed());
}

// These blocks differ from the compressed trees above: eight bytes of length come first, then a
// frame without a dictionary.
TEST (EmbeddedData, PoolBlocksHoldAnEmptyPoolDataTreeInThePoolLayout)
{
    for (unsigned int type : { ImagePool, SampleMapPool, MidiFilePool })
    {
        SCOPED_TRACE ("type " + juce::String (type));
        const auto block = readBlock (type);
        // The next step reads eight bytes, so a shorter block has to end the test here.
        ASSERT_GT (block.getSize(), 8u);

        // The length is stored low byte first, whatever the byte order of the machine. For a
        // 20-byte frame the whole block is 28 bytes.
        const auto headerLength = juce::ByteOrder::littleEndianInt64 (block.getData());
        ASSERT_EQ (headerLength, (juce::int64) block.getSize() - 8) << "the length of the frame that follows";
        EXPECT_EQ (headerLength, 20);

        // Copies the frame without its length prefix, which zstd would not recognise as the start
        // of a frame. The length has just been matched with the bytes that remain, so the copy
        // stays within the block.
        const juce::MemoryBlock frame (static_cast<const char*> (block.getData()) + 8, (size_t) headerLength);
        EXPECT_EQ (ZSTD_findFrameCompressedSize (frame.getData(), frame.getSize()), frame.getSize());
        // zstd returns 0 when a frame carries no dictionary id, which is why the provider without
        // a dictionary can expand it below.
        EXPECT_EQ (ZSTD_getDictID_fromFrame (frame.getData(), frame.getSize()), 0u) << "no dictionary";

        juce::ValueTree tree;
        ASSERT_TRUE (zstd::ZCompressor<zstd::NoDictionaryProvider<void>>().expand (frame, tree).wasOk());
        EXPECT_EQ (tree.getType().toString(), "PoolData");
        EXPECT_EQ (tree.getNumProperties(), 0);
        EXPECT_EQ (tree.getNumChildren(), 0);
    }
}

TEST (EmbeddedData, UserPresetsTreeIsEmpty)
{
    const auto tree = expand<UserPresetDictionaryProvider> (UserPresets);
    EXPECT_EQ (tree.getType().toString(), "UserPresets");
    EXPECT_EQ (tree.getNumProperties(), 0);
    EXPECT_EQ (tree.getNumChildren(), 0);
}

// Walks down from the root by position and by name. A lookup that finds nothing gives an invalid
// ValueTree instead of crashing, so the ASSERTs on child counts are what stop the test before a
// wrong branch is examined.
TEST (EmbeddedData, ModuleTreeHasTheProductsModulesInOrder)
{
    const auto root = expand<PresetDictionaryProvider> (ModuleTree);
    ASSERT_TRUE (root.hasType ("Processor"));

    EXPECT_EQ (root["Type"].toString(), "SynthChain");
    EXPECT_EQ (root["ID"].toString(), "KLV ORVO VIVA");
    EXPECT_FALSE ((bool) root["Bypassed"]);
    EXPECT_EQ ((double) root["Gain"], 1.0);
    EXPECT_EQ ((double) root["Balance"], 0.0);
    EXPECT_EQ ((double) root["VoiceLimit"], 64.0);
    EXPECT_EQ ((double) root["KillFadeTime"], 20.0);
    EXPECT_EQ (childTypes (root), juce::StringArray ({ "EditorStates", "ChildProcessors", "RoutingMatrix", "macro_controls", "MidiAutomation", "MPEData" }));

    const auto modules = root.getChildWithName ("ChildProcessors");
    juce::StringArray typesAndIds;

    // Joins type and id into one string per module, so a single comparison covers both along with
    // the order. The fixed indices used below rely on that order.
    for (const auto& m : modules)
        typesAndIds.add (m["Type"].toString() + "/" + m["ID"].toString());

    EXPECT_EQ (typesAndIds, juce::StringArray ({ "MidiProcessorChain/Midi Processor", "ModulatorChain/GainModulation",
                                                 "ModulatorChain/PitchModulation", "EffectChain/FX", "AudioLooper/Audio Loop Player1" }));

    // Index 4 is the last entry of the list above, the looper.
    const auto looper = modules.getChild (4);
    EXPECT_TRUE ((bool) looper["Bypassed"]);
    EXPECT_EQ (childTypes (looper.getChildWithName ("ChildProcessors")).size(), 4) << "the looper's own chains";

    const auto interface = modules.getChild (0).getChildWithName ("ChildProcessors");
    ASSERT_EQ (interface.getNumChildren(), 1);
    const auto script = interface.getChild (0);
    EXPECT_EQ (script["Type"].toString(), "ScriptProcessor");
    EXPECT_EQ (script["ID"].toString(), "Interface");
    // Compares the whole text, so an edit to interface.js fails here until the embedded data is
    // built again.
    EXPECT_EQ (script["Script"].toString(), sourceFile ("project/data/interface.js").loadFileAsString())
        << "the script comes from its own file";
    EXPECT_EQ (script.getChildWithName ("UIData").getChildWithName ("ContentProperties")["DeviceType"].toString(), "Desktop");

    // Index 3 is the effect chain.
    const auto effects = modules.getChild (3).getChildWithName ("ChildProcessors");
    ASSERT_EQ (effects.getNumChildren(), 1);
    const auto clipper = effects.getChild (0);
    EXPECT_EQ (clipper["Type"].toString(), "Hardcoded Master FX");
    EXPECT_EQ (clipper["ID"].toString(), "OrvoClipFX");
    EXPECT_EQ (clipper["Network"].toString(), "orvo_clip_dsp");

    // The stored control values in table order, and the clipper stored with the same values.
    const auto content = script.getChildWithName ("Content");
    // The loop below reads controls by index, so a different count ends the test first.
    ASSERT_EQ (content.getNumChildren(), 22);

    for (int i = 0; i < 22; ++i)
    {
        // Entry i of the table belongs to control i; a reordering on either side shows up as an id
        // mismatch.
        const auto& p = productParameters()[(size_t) i];
        const auto control = content.getChild (i);
        SCOPED_TRACE (p.id);
        EXPECT_TRUE (control.hasType ("Control"));
        EXPECT_EQ (control["id"].toString(), p.id);
        EXPECT_EQ (control["type"].toString(), p.isButton ? "ScriptButton" : "ScriptSlider");
        EXPECT_EQ ((double) control["value"], p.stored);
        // The same value is kept in two places under different names: in the control found by
        // position, and in the clipper as a property named by the attribute. A changed default has
        // to reach the table and both of these.
        EXPECT_EQ ((double) clipper[p.attribute], p.stored);
    }

    EXPECT_EQ ((int) root.getChildWithName ("RoutingMatrix")["NumSourceChannels"], 2);
    EXPECT_EQ (root.getChildWithName ("MidiAutomation").getNumChildren(), 0);
    EXPECT_FALSE ((bool) root.getChildWithName ("MPEData")["Enabled"]);

    const auto macros = root.getChildWithName ("macro_controls");
    ASSERT_EQ (macros.getNumChildren(), 8);

    for (int i = 0; i < 8; ++i)
    {
        const auto macro = macros.getChild (i);
        EXPECT_TRUE (macro.hasType ("macro"));
        // The names count from one, so index 0 is "Macro 1".
        EXPECT_EQ (macro["name"].toString(), "Macro " + juce::String (i + 1));
        EXPECT_EQ ((double) macro["value"], 0.0);
        EXPECT_EQ ((int) macro["midi_cc"], -1);
    }
}

TEST (EmbeddedData, ExternalFilesHoldTheFontsAndTheNetwork)
{
    const auto root = expand<JavascriptDictionaryProvider> (ExternalFiles);
    // ASSERT is used because everything below looks these children up by name.
    ASSERT_EQ (childTypes (root), juce::StringArray ({ "ExternalScripts", "CustomFonts", "MarkdownDocs", "Networks", "WebViewResources", "DefaultPreset" }));

    EXPECT_EQ (root.getChildWithName ("ExternalScripts").getNumChildren(), 0) << "the interface script includes no file";

    for (const auto* empty : { "MarkdownDocs", "WebViewResources", "DefaultPreset" })
        EXPECT_EQ (root.getChildWithName (empty).getNumChildren(), 0) << empty;

    const auto fonts = root.getChildWithName ("CustomFonts");
    // The order matters: entry i is compared with font i of the tree.
    const char* fontIds[] = { "Inter", "Space Grotesk", "JetBrains Mono" };
    ASSERT_EQ (fonts.getNumChildren(), 3);

    for (int i = 0; i < 3; ++i)
    {
        const auto font = fonts.getChild (i);
        SCOPED_TRACE (fontIds[i]);
        EXPECT_TRUE (font.hasType ("Font"));
        EXPECT_EQ (font["FontId"].toString(), fontIds[i]);
        EXPECT_TRUE (font["Name"].toString().startsWith ("{PROJECT_FOLDER}"));

        // getBinaryData gives null when the property holds something other than binary data, such
        // as text. The bytes belong to the property, so data is valid only while font keeps the
        // tree alive.
        const auto* data = font["Data"].getBinaryData();
        ASSERT_NE (data, nullptr) << "the font file is binary data";
        EXPECT_EQ ((int) data->getSize(), (int) font["Size"]);

        juce::MemoryBlock installed;
        // The comparison needs the font file on disk. If it cannot be read the test ends here
        // instead of comparing with an empty block.
        ASSERT_TRUE (ProductFonts::getFontFile (fontIds[i]).loadFileAsData (installed));
        EXPECT_TRUE (*data == installed) << "the bytes of the installed font file";
        EXPECT_EQ (font["Name"].toString(), "{PROJECT_FOLDER}" + ProductFonts::getFontFile (fontIds[i]).getFileName());

        // Matching bytes do not show that the data is a usable font, so the platform's font loader
        // has to accept it from memory and give it a name.
        auto typeface = juce::Typeface::createSystemTypefaceFor (data->getData(), data->getSize());
        ASSERT_NE (typeface, nullptr);
        EXPECT_TRUE (typeface->getName().isNotEmpty());
    }

    const auto networks = root.getChildWithName ("Networks");
    ASSERT_EQ (networks.getNumChildren(), 1);
    const auto network = networks.getChild (0);
    EXPECT_TRUE (network.hasType ("Network"));
    EXPECT_EQ (network["ID"].toString(), "OrvoClipNetwork");
    EXPECT_EQ (network["Version"].toString(), "0.0.0");

    // The network's first child is the root node of its graph.
    const auto rootNode = network.getChild (0);
    EXPECT_TRUE (rootNode.hasType ("Node"));
    EXPECT_EQ (rootNode["FactoryPath"].toString(), "container.chain");
    EXPECT_EQ (rootNode["ID"].toString(), "OrvoClipNetwork") << "the root node carries the network's id";
}

TEST (EmbeddedData, ProjectConstantsNameTheProduct)
{
    // The getters share one signature, so the table can hold them as function pointers and a new
    // constant needs only a new row.
    const struct { juce::String (*getter)(); const char* expected; } cases[] = {
        { &project_constants::productName, "KLV ORVO VIVA" },
        { &project_constants::companyName, "KELVOR" },
        { &project_constants::productVersion, "1.0.0" },
        { &project_constants::frameworkVersion, "4.1.0" },
        { &project_constants::expansionType, "Disabled" },
        { &project_constants::defaultUserPreset, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.getter(), c.expected);

    // The name is stored twice, as a constant and in the compressed tree; this keeps the two equal
    // when one is changed.
    EXPECT_EQ (expand<PresetDictionaryProvider> (ModuleTree)["ID"].toString(), project_constants::productName())
        << "the module tree's root carries the product name";
}
