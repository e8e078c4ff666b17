// A dialog's assets of every kind, missing, damaged or sound, where they are used: a missing or
// damaged one says why at the element that uses it (or on the dialog, for the dialog's own style
// sheet and fonts) and in the log; a sound one shows nothing of the kind.
#include <gtest/gtest.h>

#include "components/multipage/AssetProblems.h"
#include "components/multipage/factory/ArchiveTasks.h"
#include "components/multipage/factory/SimpleTasks.h"
#include "components/tests/MultipageTaskFixture.h"
#include "core/main_controller/CustomFontHandler.h"
#include "quor_test/HostileSoundFiles.h"
#include "quor_test/ImageBombs.h"
#include "compression/zstd/ZCompressor.h"
#include "quor_test/MemoryLimit.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "tools/platform/FontData.h"

#include <juce_audio_formats/juce_audio_formats.h>

#ifndef QUOR_FONT_FILES
 #define QUOR_FONT_FILES ""
#endif

using namespace quor;
using namespace quor::multipage;
using namespace quor::multipage::test_support;

namespace
{
juce::MemoryBlock pngBytes()
{
    juce::Image image (juce::Image::RGB, 4, 4, true);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::MemoryBlock zipBytes()
{
    juce::ZipFile::Builder builder;
    builder.addEntry (new juce::MemoryInputStream ("inside", 6, true), 9, "entry.txt", juce::Time::getCurrentTime());
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

juce::MemoryBlock wavBytes()
{
    juce::AudioBuffer<float> silence (1, 64);
    silence.clear();
    auto* out = new juce::MemoryOutputStream();
    juce::MemoryBlock result;

    {
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (out, 44100.0, 1, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (silence, 0, 64);
        writer->flush();
        result = out->getMemoryBlock();
    }

    return result;
}

juce::MemoryBlock fontBytes()
{
    juce::MemoryBlock bytes;
    const auto first = juce::StringArray::fromTokens (QUOR_FONT_FILES, "|", "")[0];

    if (first.isNotEmpty())
        juce::File (first).loadFileAsData (bytes);

    return bytes;
}

/** Bytes that are no file of any kind and not UTF-8 either. */
juce::MemoryBlock damagedBytes()
{
    const unsigned char bytes[] = { 0xff, 0xfe, 0x00, 0x81, 0xc3, 0x28, 0x42, 0x41, 0x44, 0xff, 0x13, 0x37 };
    return juce::MemoryBlock (bytes, sizeof (bytes));
}

enum class Where { Element, Dialog, Task };

struct Kind
{
    const char* name;
    const char* extension;
    std::function<juce::MemoryBlock()> soundBytes;
    juce::String damagedProblem; // for the reference ${a}
    Where where;
    std::function<juce::String (const juce::String& outFolder)> use; // the description's members that use ${a}
};
} // namespace

TEST (MultipageAssets, EveryAssetKindShowsWhyItCannotBeUsedWhereItIsUsed)
{
    const TempFolder project;
    const auto out = project.getFolder().getChildFile ("out").getFullPathName();
    auto page = [] (const juce::String& element) { return R"("Children": [{"Type": "List", "Children": [)" + element + "]}]"; };

    const Kind kinds[] = {
        { "image", ".png", pngBytes, "The asset ${a} is not an image that can be read", Where::Element,
          [&] (const juce::String&) { return page (R"({"Type": "Image", "ID": "el", "Source": "${a}"})"); } },
        { "markdown text", ".md", [] { return juce::MemoryBlock ("# Title\n\nSome *text*.", 21); }, "The asset ${a} is not text: ", Where::Element,
          [&] (const juce::String&) { return page (R"({"Type": "MarkdownText", "ID": "el", "Text": "${a}"})"); } },
        { "font", ".ttf", fontBytes, "The asset ${a} is not a font that can be read", Where::Dialog,
          [&] (const juce::String&) { return R"("StyleData": {"Font": "${a}"}, )" + page ({}); } },
        { "style sheet", ".css", [] { return juce::MemoryBlock ("body { color: red; }", 20); }, "The asset ${a} is not text: ", Where::Dialog,
          [&] (const juce::String&) { return R"("LayoutData": {"StyleSheet": "${a}"}, )" + page ({}); } },
        { "archive", ".zip", zipBytes, "The asset ${a} is not a zip archive that can be read: ", Where::Task,
          [&] (const juce::String& target) {
              return page (R"({"Type": "UnzipTask", "ID": "el", "EventTrigger": "OnCall", "Source": "${a}", "Target": )" + quoted (target) + "}");
          } },
        { "audio", ".wav", wavBytes, "The asset ${a} is not audio that can be read", Where::Task,
          [&] (const juce::String& target) {
              return page (R"({"Type": "CopyAsset", "ID": "el", "EventTrigger": "OnCall", "Source": "${a}", "Target": )" + quoted (target) + "}");
          } },
    };

    for (const auto& kind : kinds)
    {
        const auto sound = kind.soundBytes();
        ASSERT_FALSE (sound.isEmpty()) << kind.name << ": no sound fixture";

        const auto file = project.getFolder().getChildFile (juce::String ("a") + kind.extension);

        // 0: the file is missing, 1: it is damaged, 2: it is sound.
        for (int state = 0; state < 3; ++state)
        {
            SCOPED_TRACE (juce::String (kind.name) + (state == 0 ? " missing" : state == 1 ? " damaged" : " sound"));
            file.deleteFile();
            project.getFolder().getChildFile ("out").deleteRecursively();

            if (state > 0)
            {
                const auto bytes = state == 1 ? damagedBytes() : sound;
                ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
            }

            const auto expected = state == 0 ? "Can't load the asset file " + file.getFullPathName() + ": " : kind.damagedProblem;
            const auto description = R"({"Properties": {"Header": "T"}, "Assets": [{"Type": 1, "ID": "a", "Filename": ")" + file.getFileName()
                                     + R"(", "RelativePath": true}], )" + kind.use (out) + "}";

            TaskFixture f (description, project.getFolder());
            Dialog::PageBase* element = f.find<Dialog::PageBase> ("el");

            if (kind.where == Where::Task)
            {
                auto* task = f.find<BackgroundTask> ("el");
                ASSERT_NE (task, nullptr);
                task->perform();
                ASSERT_TRUE (f.waitForJobs());
            }

            const bool bad = state < 2;

            if (kind.where == Where::Dialog)
            {
                EXPECT_EQ (f.dialog->getShownProblems().size(), bad ? 1 : 0) << f.dialog->getShownProblems().joinIntoString ("\n");

                if (bad)
                {
                    EXPECT_TRUE (f.dialog->getShownProblems()[0].startsWith (expected)) << f.dialog->getShownProblems()[0];

                    // Drawn over the dialog's bottom edge, whatever the style sheet does.
                    const auto area = f.dialog->getProblemArea();
                    ASSERT_FALSE (area.isEmpty());
                    const auto shot = f.dialog->createComponentSnapshot (area, false);
                    const auto pixel = shot.getPixelAt (1, 1);
                    EXPECT_GT (pixel.getRed(), 120) << pixel.toDisplayString (true);
                    EXPECT_LT (pixel.getGreen(), 80) << pixel.toDisplayString (true);
                }
            }
            else
            {
                ASSERT_NE (element, nullptr);

                if (bad)
                {
                    EXPECT_TRUE (quor::test::pumpUntil ([&] { return element->getOpenPopup() != nullptr; })) << "the problem is shown at the element";
                    EXPECT_EQ (f.dialog->getCurrentErrorElement(), element);
                }
                else
                {
                    EXPECT_EQ (element->getOpenPopup(), nullptr);
                }
            }

            EXPECT_EQ (f.hasLineStartingWith ("ERROR: " + expected), bad) << f.lines.joinIntoString ("\n");

            if (! bad)
            {
                EXPECT_FALSE (f.hasLineStartingWith ("ERROR: ")) << f.lines.joinIntoString ("\n");
            }
        }
    }
}

// The checks themselves on assets made in memory: a reference without its brace, no asset of
// the id, an empty asset, another system's asset, another kind.
TEST (MultipageAssets, AssetProblemsNameTheReferenceTheKindAndTheReason)
{
    const auto text = juce::String (R"({"Assets": [{"Type": 3, "ID": "empty"}]})");
    State::Ptr s (new State (juce::JSON::parse (text)));
    auto embedded = Asset::createFromData ({}, Asset::Type::Image, "x.png", "bytes");
    embedded->data = pngBytes();
    embedded->loadError.clear(); // nothing to expand: the bytes are set here
    s->assets.add (embedded);

    auto foreign = Asset::createFromData ({}, Asset::Type::Image, "y.png", "foreign");
    foreign->data = pngBytes();
    foreign->loadError.clear();
    foreign->operatingSystem = 1;
    s->assets.add (foreign);

    const struct { const char* reference; Asset::Type kind; juce::String expected; } cases[] = {
        { "${open", Asset::Type::Image, "Asset reference without closing \"}\": ${open" },
        { "${nothing}", Asset::Type::Text, "No asset ${nothing}" },
        { "${empty}", Asset::Type::Text, "The asset ${empty} is empty" },
        { "${foreign}", Asset::Type::Image, "The asset ${foreign} isn't included in the current OS" },
        { "${bytes}", Asset::Type::Font, "The asset ${bytes} is an image, not a font" },
        { "${bytes}", Asset::Type::Image, "" },
        { "plain text", Asset::Type::Text, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reference);
        EXPECT_EQ (describeAssetProblem (*s, c.reference, c.kind), c.expected);
    }

    // Audio assets whose chunks lie (a chunk list that would hang JUCE's reader, a chunk that
    // would have it reserve 4 GB, an XML chunk that would hang its parser) say why.
    for (const auto& row : quor::test::hostileSoundFiles())
    {
        if (row.walkReason == nullptr)
            continue; // only cut short: read in full, its missing samples as silence

        auto audio = Asset::createFromData ({}, Asset::Type::File, "z.wav", "hostile");
        audio->data = row.bytes;
        audio->loadError.clear();
        const auto problem = describeAssetProblem (*audio, Asset::Type::File);
        EXPECT_TRUE (problem.startsWith ("The asset ${hostile} is not audio that can be read: ")) << row.name << ": " << problem;
        EXPECT_TRUE (problem.contains (row.walkReason)) << row.name << ": " << problem;
    }

    auto plain = Asset::createFromData ({}, Asset::Type::File, "p.wav", "plain");
    plain->data = quor::test::plainSoundFile();
    plain->loadError.clear();
    EXPECT_EQ (describeAssetProblem (*plain, Asset::Type::File), "");

    EXPECT_TRUE (isAudioFileName ("drum.WAV"));
    EXPECT_FALSE (isAudioFileName ("wav"));
    EXPECT_FALSE (isAudioFileName ("song.mp3")) << "no reader here: copied unread, not refused";
}

// A dialog shipped with a project may carry links: an asset named relative to the project
// folder is read only when it stays inside the folder once every link is followed.
TEST (MultipageAssets, RelativeFileAssetsAreNotReadThroughLinksOutOfTheProject)
{
    const auto base = quor::test::createUniqueTemporaryFolder ("multipage-asset-links");
    const auto project = base.getChildFile ("project"), outside = base.getChildFile ("outside");
    ASSERT_TRUE (project.createDirectory().wasOk() && outside.createDirectory().wasOk());
    ASSERT_TRUE (outside.getChildFile ("secret.txt").replaceWithText ("secret"));
    ASSERT_TRUE (project.getChildFile ("inside.txt").replaceWithText ("inside"));
    ASSERT_TRUE (outside.createSymbolicLink (project.getChildFile ("out"), true));
    ASSERT_TRUE (outside.getChildFile ("secret.txt").createSymbolicLink (project.getChildFile ("secret.txt"), true));

    const struct { const char* name; const char* text; } cases[] = {
        { "out/secret.txt", nullptr },
        { "secret.txt", nullptr },
        { "inside.txt", "inside" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* o = new juce::DynamicObject();
        o->setProperty ("Type", 1);
        o->setProperty ("ID", "a");
        o->setProperty ("Filename", c.name);
        o->setProperty ("RelativePath", true);
        const auto asset = Asset::fromJSON (juce::var (o), project);
        ASSERT_NE (asset, nullptr);

        if (c.text == nullptr)
        {
            EXPECT_TRUE (asset->loadError.contains ("through a link")) << asset->loadError;
            EXPECT_EQ (asset->data.getSize(), 0u);
        }
        else
        {
            EXPECT_EQ (asset->loadError, "");
            EXPECT_EQ (asset->data.toString(), c.text);
        }
    }

    base.deleteRecursively();
}

// An asset's embedded data in a dialog's JSON was decoded by JUCE's own decoder, which reserves
// whatever the count before the dot claims ("2000000000.A" asked for 2 GB, "-1.A" threw
// std::bad_alloc); it is refused with its reason now, and data JUCE wrote still reads.
TEST (MultipageAssets, EmbeddedDataWhoseCountClaimsMoreThanItHoldsIsRefusedWithinBoundedMemory)
{
    auto assetWith = [] (const juce::String& data) {
        auto* o = new juce::DynamicObject();
        o->setProperty ("Type", 1);
        o->setProperty ("ID", "a");
        o->setProperty ("Data", data);
        return juce::var (o);
    };

    for (const char* claim : { "2000000000.A", "-1.A", "20000000.A", "99999999999999999999.A", "8.AAAA" })
    {
        SCOPED_TRACE (claim);
        const auto object = assetWith (claim);
        const bool withinMemory = quor::test::runsWithinMemory (64 * 1024 * 1024, [&] { Asset::fromJSON (object, {}); });
        EXPECT_TRUE (withinMemory);

        if (! withinMemory)
            continue;

        const auto asset = Asset::fromJSON (object, {});
        ASSERT_NE (asset, nullptr);
        EXPECT_TRUE (asset->loadError.contains ("embedded data is malformed")) << asset->loadError;
        EXPECT_EQ (asset->data.getSize(), 0u);
    }

    juce::MemoryBlock text ("some text", 9);
    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> compressor;
    ASSERT_TRUE (compressor.compressInplace (text).wasOk());
    const auto asset = Asset::fromJSON (assetWith (text.toBase64Encoding()), {});
    ASSERT_NE (asset, nullptr);
    EXPECT_EQ (asset->loadError, "");
    EXPECT_EQ (asset->data.toString(), "some text");
}

// A dialog's image asset holding a dimension bomb (a JPEG's fill bytes, a GIF's screen around a
// 1 x 1 frame) gives no image, and the element says why.
TEST (MultipageAssets, ImageAssetsHoldingDimensionBombsGiveNoImage)
{
    const auto text = juce::String (R"({"Assets": []})");
    State::Ptr s (new State (juce::JSON::parse (text)));

    for (const auto& bomb : quor::test::imageDimensionBombs())
    {
        SCOPED_TRACE (bomb.name);
        s->assets.clear();
        auto asset = Asset::createFromData ({}, Asset::Type::Image, "x.png", "b");
        asset->data = bomb.bytes;
        asset->loadError.clear();
        s->assets.add (asset);

        EXPECT_FALSE (asset->toImage().isValid());
        EXPECT_FALSE (s->loadImage ("${b}").isValid());
        EXPECT_TRUE (describeAssetProblem (*s, "${b}", Asset::Type::Image).startsWith ("The asset ${b} is not an image that can be read"))
            << describeAssetProblem (*s, "${b}", Asset::Type::Image);
    }
}

// Bytes that are no font through every place that makes a typeface from outside bytes: JUCE's
// own call crashed inside FreeType's face it never got; now each says no, and sound bytes still
// give their typeface.
TEST (MultipageAssets, BytesThatAreNoFontGiveNoTypefaceAndNeverCrash)
{
    const auto sound = fontBytes();
    ASSERT_FALSE (sound.isEmpty());
    const auto damaged = damagedBytes();
    const juce::MemoryBlock truncated (sound.getData(), 64);

    for (const auto* bytes : { &damaged, &truncated })
    {
        SCOPED_TRACE ((int) bytes->getSize());
        juce::String problem;
        EXPECT_TRUE (FontData::check (bytes->getData(), bytes->getSize()).failed());
        EXPECT_EQ (FontData::createTypeface (bytes->getData(), bytes->getSize(), &problem), nullptr);
        EXPECT_TRUE (problem.startsWith ("the data is no font")) << problem;

        // A dialog's font asset: the default font, a named problem, an export that goes on.
        const auto text = R"({"Assets": [{"Type": 2, "ID": "f", "Data": ")" + juce::String() + R"("}], "StyleData": {"Font": "${f}"}})";
        State::Ptr s (new State (juce::JSON::parse (text)));
        auto asset = Asset::createFromData ({}, Asset::Type::Font, "f.ttf", "f");
        asset->data = *bytes;
        asset->loadError.clear();
        s->assets.clear();
        s->assets.add (asset);
        EXPECT_EQ (asset->toFont().getHeight(), 13.0f);
        EXPECT_EQ (describeAssetProblem (*s, "${f}", Asset::Type::Font), "The asset ${f} is not a font that can be read");
        Dialog dialog (juce::JSON::parse (text), *s);
        EXPECT_TRUE (dialog.exportAsJSON().isObject());

        // A project's custom fonts: the damaged one is not loaded.
        juce::ValueTree fonts ("CustomFonts");
        juce::ValueTree font ("Font");
        font.setProperty ("Data", *bytes, nullptr);
        font.setProperty ("FontId", "Broken", nullptr);
        fonts.appendChild (font, nullptr);
        CustomFontHandler handler (sound.getData(), sound.getSize());
        handler.loadCustomFonts (fonts);
        EXPECT_EQ (handler.getNumCustomFonts(), 0);
        EXPECT_EQ (handler.findCustomTypeface ("Broken"), nullptr);
    }

    EXPECT_NE (FontData::createTypeface (sound.getData(), sound.getSize()), nullptr);
    EXPECT_FALSE (FontData::createTypeface (sound.getData(), sound.getSize())->getName().isEmpty());
}
