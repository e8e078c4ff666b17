// Writes the seed corpora of the decoder fuzzers with the project's own writers:
// quor-fuzz-seeds <folder> makes one sub-folder per fuzzer.

#include "compression/dictionaries/DictionaryProviders.h"
#include "compression/pools/PoolCollection.h"
#include "compression/zstd/ZCompressor.h"
#include "tools/complex_data/SliderPackData.h"
#include "tools/complex_data/Table.h"
#include "tools/complex_data/VariantBuffer.h"
#include "tools/helpers/ValueToTextConverter.h"

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <vector>

namespace
{
struct Corpus
{
    juce::File folder;
    int count = 0;

    void add (const void* data, size_t size) { folder.getChildFile ("seed" + juce::String (count++)).replaceWithData (data, size); }
    void add (const juce::MemoryBlock& mb) { add (mb.getData(), mb.getSize()); }
    void add (const juce::String& text) { add (text.toRawUTF8(), text.getNumBytesAsUTF8()); }
};

juce::ValueTree makeTree (int seed)
{
    juce::ValueTree tree ("Preset");
    tree.setProperty ("Version", "1.0.0", nullptr);
    tree.setProperty ("Gain", -3.5 * seed, nullptr);
    tree.setProperty ("Count", seed, nullptr);
    tree.setProperty ("Big", (juce::int64) 1 << 40, nullptr);
    tree.setProperty ("On", seed % 2 == 0, nullptr);
    tree.setProperty ("Name", juce::String::fromUTF8 ("Kl\xc3\xa4ng"), nullptr);
    tree.setProperty ("Points", juce::Array<juce::var> { 1, 2.5, "three", juce::Array<juce::var> { true } }, nullptr);
    tree.setProperty ("Blob", juce::MemoryBlock ("abc", 3), nullptr);

    for (int i = 0; i < seed; ++i)
    {
        juce::ValueTree child ("Control");
        child.setProperty ("id", "Knob" + juce::String (i), nullptr);
        child.appendChild (juce::ValueTree ("Inner"), nullptr);
        tree.appendChild (child, nullptr);
    }

    return tree;
}

juce::MemoryBlock treeBytes (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

juce::Image makeImage (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::orange.withAlpha (0.5f));
    g.setColour (juce::Colours::blue);
    g.fillEllipse (1.0f, 1.0f, (float) w - 2.0f, (float) h - 2.0f);
    return image;
}

/** A progressive JPEG (libjpeg's own progression of ten scans): JUCE writes baseline only. */
juce::MemoryBlock progressiveJpeg (int w, int h)
{
    jpeg_compress_struct info {};
    jpeg_error_mgr error {};
    info.err = jpeg_std_error (&error);
    jpeg_create_compress (&info);

    unsigned char* bytes = nullptr;
    unsigned long numBytes = 0;
    jpeg_mem_dest (&info, &bytes, &numBytes);
    info.image_width = (JDIMENSION) w;
    info.image_height = (JDIMENSION) h;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults (&info);
    jpeg_simple_progression (&info);
    jpeg_start_compress (&info, TRUE);

    std::vector<JSAMPLE> row ((size_t) w * 3);

    while (info.next_scanline < info.image_height)
    {
        for (int x = 0; x < w; ++x)
        {
            row[(size_t) x * 3] = (JSAMPLE) (x * 255 / w);
            row[(size_t) x * 3 + 1] = (JSAMPLE) (info.next_scanline * 255 / info.image_height);
            row[(size_t) x * 3 + 2] = 128;
        }

        JSAMPROW rows[] = { row.data() };
        jpeg_write_scanlines (&info, rows, 1);
    }

    jpeg_finish_compress (&info);
    jpeg_destroy_compress (&info);
    juce::MemoryBlock result (bytes, numBytes);
    std::free (bytes);
    return result;
}

juce::MemoryBlock encodeImage (juce::ImageFileFormat& format, const juce::Image& image)
{
    juce::MemoryOutputStream out;
    format.writeImageToStream (image, out);
    return out.getMemoryBlock();
}

Corpus makeCorpus (const juce::File& root, const char* name)
{
    Corpus c { root.getChildFile (name) };
    c.folder.createDirectory();
    return c;
}

// The Base64 forms of a table, a slider pack and a buffer.
void writeBase64Forms (const juce::File& root)
{
    auto base64 = makeCorpus (root, "base64_forms");
    quor::SampleLookupTable table;
    table.addTablePoint (0.3f, 0.7f);
    base64.add (table.toBase64String());
    quor::SliderPackData sliders;
    sliders.setNumSliders (8);
    base64.add (sliders.toBase64String());
    quor::VariantBuffer buffer (5);
    base64.add (buffer.toBase64());
}

// Binary value trees of three sizes and one deep chain.
void writeValueTrees (const juce::File& root)
{
    auto trees = makeCorpus (root, "value_tree");

    for (int seed : { 0, 1, 3 })
        trees.add (treeBytes (makeTree (seed)));

    // Names counted once however often they are used (every child's type and "id"), beside
    // names each used once (a property of its own on every child).
    {
        auto tree = makeTree (40);

        for (int i = 0; i < tree.getNumChildren(); ++i)
            tree.getChild (i).setProperty ("name" + juce::String (i), i, nullptr);

        trees.add (treeBytes (tree));
    }

    // A chain deeper than any reader of outside trees takes, written byte by byte: building
    // such a tree (and freeing it) would recurse once per level.
    {
        juce::MemoryBlock deep;
        juce::MemoryOutputStream out (deep, false);

        for (int i = 0; i < 300; ++i)
        {
            out.writeString ("a");
            out.writeCompressedInt (0);
            out.writeCompressedInt (i + 1 < 300 ? 1 : 0);
        }

        out.flush();
        trees.add (deep);
    }

    // A node group as the graph editor's clipboard holds it (the bytes under its Base64): a
    // chain whose macro drives "g1" and "g2", and a second "g2", so that its ids meet each
    // other and the ids a paste hands out.
    {
        juce::ValueTree group ("Node"), children ("Nodes"), parameters ("Parameters"), macro ("Parameter"), connections ("Connections");
        group.setProperty ("FactoryPath", "container.chain", nullptr);
        group.setProperty ("ID", "pc", nullptr);

        for (auto* id : { "g1", "g2", "g2" })
        {
            juce::ValueTree gain ("Node"), connection ("Connection");
            gain.setProperty ("FactoryPath", "core.gain", nullptr);
            gain.setProperty ("ID", id, nullptr);
            children.appendChild (gain, nullptr);
            connection.setProperty ("NodeId", id, nullptr);
            connection.setProperty ("ParameterId", "Gain", nullptr);
            connections.appendChild (connection, nullptr);
        }

        macro.setProperty ("ID", "Macro", nullptr);
        macro.appendChild (connections, nullptr);
        parameters.appendChild (macro, nullptr);
        group.appendChild (children, nullptr);
        group.appendChild (parameters, nullptr);
        trees.add (treeBytes (group));
    }
}

// A default converter and one with a function pair.
void writeValueToTextConverters (const juce::File& root)
{
    auto converter = makeCorpus (root, "value_to_text");
    quor::ValueToTextConverter c;
    converter.add (c.toString());
    c.setFunctionPair ("Frequency");
    converter.add (c.toString());
}

// Frames with and without a dictionary.
void writeZstdFrames (const juce::File& root)
{
    auto frames = makeCorpus (root, "zstd_expansion");
    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> plain;
    zstd::ZCompressor<quor::SampleMapDictionaryProvider> withDictionary;
    juce::MemoryBlock frame;
    plain.compress (makeTree (2), frame);
    frames.add (frame);
    plain.compress (juce::String ("some text to compress, some text to compress"), frame);
    frames.add (frame);
    withDictionary.compress (makeTree (1), frame);
    frames.add (frame);
}

// User presets through the preset dictionary.
void writeUserPresetFrames (const juce::File& root)
{
    auto userPresets = makeCorpus (root, "user_preset_compressor");
    zstd::ZCompressor<quor::UserPresetDictionaryProvider> compressor;
    juce::MemoryBlock frame;

    for (int seed : { 0, 2, 5 })
    {
        compressor.compress (makeTree (seed), frame);
        userPresets.add (frame);
    }
}

// A documentation cache, as a whole frame and as the tree inside it.
void writeMarkdownCache (const juce::File& root)
{
    auto markdownCache = makeCorpus (root, "markdown_cache");
    juce::ValueTree toc ("Item");
    toc.setProperty ("URL", "/", nullptr);
    toc.setProperty ("TocString", "Manual", nullptr);
    toc.setProperty ("Colour", "ff2040a0", nullptr);

    for (int i = 0; i < 3; ++i)
    {
        juce::ValueTree page ("Item");
        page.setProperty ("URL", "/page-" + juce::String (i) + "#part", nullptr);
        page.setProperty ("LinkType", 3, nullptr);
        page.setProperty ("TocString", "Page " + juce::String (i), nullptr);
        page.setProperty ("AbsoluteWeight", 40 + i, nullptr);
        page.setProperty ("DeltaWeight", -i, nullptr);
        page.setProperty ("Content", "# Page\nText", nullptr);
        page.appendChild (juce::ValueTree ("Item"), nullptr);
        toc.appendChild (page, nullptr);
    }

    // First byte 0: a whole "content.dat" frame; any other: the tree inside it.
    juce::MemoryBlock frame;
    zstd::ZCompressor<zstd::NoDictionaryProvider<void>>().compress (toc, frame);
    juce::MemoryBlock framed ("\0", 1);
    framed.append (frame.getData(), frame.getSize());
    markdownCache.add (framed);
    juce::MemoryBlock raw ("\1", 1);
    const auto bytes = treeBytes (toc);
    raw.append (bytes.getData(), bytes.getSize());
    markdownCache.add (raw);
}

// PNG, baseline JPEG and progressive JPEG images.
void writePoolImages (const juce::File& root)
{
    auto images = makeCorpus (root, "pool_image");
    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;
    images.add (encodeImage (png, makeImage (16, 8)));
    images.add (encodeImage (jpeg, makeImage (16, 8)));
    images.add (progressiveJpeg (40, 24));
}

// One entry of each kind a pool holds: audio in every format it reads, a sample map, MIDI,
// an image and a tree.
void writePoolData (const juce::File& root)
{
    auto pool = makeCorpus (root, "pool_data");
    const quor::PoolBase::DataProvider::Compressor compressor;
    juce::MemoryOutputStream audio, image, map;
    juce::AudioBuffer<float> sine (2, 600);

    for (int i = 0; i < 600; ++i)
        for (int ch = 0; ch < 2; ++ch)
            sine.setSample (ch, i, 0.5f * std::sin ((float) i * 0.1f));

    compressor.write (audio, sine, juce::File());
    compressor.write (image, makeImage (8, 8), juce::File());
    compressor.write (map, makeTree (1), juce::File());

    auto withKind = [] (juce::uint8 kind, const juce::MemoryOutputStream& body)
    {
        juce::MemoryBlock mb (&kind, 1);
        mb.append (body.getData(), body.getDataSize());
        return mb;
    };

    juce::MidiMessageSequence notes;

    for (int i = 0; i < 8; ++i)
    {
        notes.addEvent (juce::MidiMessage::noteOn (1 + i % 2, 60 + i, (juce::uint8) 100), i * 240.0);
        notes.addEvent (juce::MidiMessage::noteOff (1 + i % 2, 60 + i), i * 240.0 + 200.0);
    }

    notes.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    juce::MidiFile midiFile;
    midiFile.setTicksPerQuarterNote (960);
    midiFile.addTrack (notes);
    juce::MemoryOutputStream midi;
    compressor.write (midi, midiFile, juce::File());

    pool.add (withKind (0, audio));

    // The other audio formats a pool reads, written by JUCE's own writers.
    for (auto* format : std::initializer_list<juce::AudioFormat*> { new juce::WavAudioFormat(), new juce::AiffAudioFormat(),
                                                                    new juce::OggVorbisAudioFormat() })
    {
        std::unique_ptr<juce::AudioFormat> owned (format);
        juce::MemoryBlock encoded;
        {
            std::unique_ptr<juce::AudioFormatWriter> writer (owned->createWriterFor (new juce::MemoryOutputStream (encoded, false),
                                                                                    44100.0, 2, 16, {}, 0));
            if (writer != nullptr)
                writer->writeFromAudioSampleBuffer (sine, 0, sine.getNumSamples());
        }
        juce::MemoryOutputStream body;
        body << encoded;
        pool.add (withKind (0, body));
    }

    juce::MemoryOutputStream sampleMap;
    sampleMap << makeTree (2).toXmlString();
    pool.add (withKind (5, sampleMap));
    pool.add (withKind (4, midi));
    pool.add (withKind (1, image));
    pool.add (withKind (2, map));
}

// Trees as gzip-compressed and as plain bytes.
void writeTreeTexts (const juce::File& root)
{
    auto treeTexts = makeCorpus (root, "tree_text");

    for (int seed : { 0, 2 })
    {
        juce::MemoryOutputStream compressed;
        {
            juce::GZIPCompressorOutputStream zipper (compressed, 9);
            makeTree (seed).writeToStream (zipper);
        }

        juce::MemoryBlock wrapped ("\1", 1);
        wrapped.append (compressed.getData(), compressed.getDataSize());
        treeTexts.add (wrapped);

        juce::MemoryBlock plain ("\2", 1);
        const auto bytes = treeBytes (makeTree (seed));
        plain.append (bytes.getData(), bytes.getSize());
        treeTexts.add (plain);
    }
}
// The installed fonts the product embeds (a TrueType and a CFF face: quadratic and cubic
// outlines), each whole, cut short, and with bytes of its tables overwritten.
void writeFonts (const juce::File& root)
{
    auto fonts = makeCorpus (root, "fonts");

    for (const auto* path : { QUOR_SEED_FONT_TRUETYPE, QUOR_SEED_FONT_CFF })
    {
        juce::MemoryBlock bytes;

        if (juce::String (path).isEmpty() || ! juce::File (path).loadFileAsData (bytes) || bytes.getSize() < 4096)
            continue;

        fonts.add (bytes);
        fonts.add (juce::MemoryBlock (bytes.getData(), 1024));

        auto damaged = bytes;

        for (size_t i = 300; i < damaged.getSize(); i += 997)
            damaged[i] = (char) 0xff;

        fonts.add (damaged);
    }

    fonts.add (juce::MemoryBlock ("OTTO\0\0\0\0", 8));
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: quor-fuzz-seeds <folder>\n");
        return 1;
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    const juce::File root (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    writeBase64Forms (root);
    writeValueTrees (root);
    writeValueToTextConverters (root);
    writeZstdFrames (root);
    writeUserPresetFrames (root);
    writeMarkdownCache (root);
    writePoolImages (root);
    writePoolData (root);
    writeTreeTexts (root);
    writeFonts (root);

    std::printf ("seed corpora written to %s\n", root.getFullPathName().toRawUTF8());
    return 0;
}
