// Character references in XML from outside that stand for no character a text can hold.
// JUCE's parser drops a reference to NUL ("&#0;"), so a name "a&#0;b.wav" would quietly
// become another, "ab.wav"; it casts a larger number to a 32-bit character, so "&#4294967296;"
// is dropped the same way, "&#4294967361;" becomes an "A", and a surrogate or a number above
// U+10FFFF becomes bytes that are not UTF-8. Every reader of outside XML refuses them through
// the shared reader with a reason that names them, whichever form the reference takes; the
// same file with a harmless reference still reads.

#include "compression/pools/PoolContent.h"
#include "core/main_controller/presets/PresetFileReader.h"
#include "core/settings/SettingsFileReader.h"
#include "expansions/ExpansionInfoReader.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "tools/valuetree/BoundedXmlReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace quor::test
{
namespace
{
struct Reader
{
    const char* what;
    const char* xml; // "%" stands for the reference
    std::function<juce::Result (const juce::String& xml)> read;
};

juce::Result fromBytes (const juce::String& xml, const std::function<juce::Result (const void*, size_t)>& f)
{
    return f (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
}

/** The readers of outside XML, each with a text that holds a name where "%" stands. */
std::vector<Reader> outsideXmlReaders (const juce::File& folder)
{
    static const BoundedXmlReader::Limits limits { 1 << 20, 1000, 32 };
    static const BoundedXmlReader::TreeLimits treeLimits { 1000, 64, 1 << 20 };

    return {
        { "the shared reader over a text", "<a name=\"a%b.wav\"/>", [&] (const juce::String& xml) {
              std::unique_ptr<juce::XmlElement> e;
              return BoundedXmlReader::parse (xml, limits, e);
          } },
        { "the shared reader over bytes", "<a name=\"a%b.wav\"/>", [&] (const juce::String& xml) {
              return fromBytes (xml, [&] (const void* d, size_t n) { std::unique_ptr<juce::XmlElement> e; return BoundedXmlReader::parseBytes (d, n, limits, e); });
          } },
        { "the shared reader into a tree", "<a name=\"a%b.wav\"/>", [&] (const juce::String& xml) {
              return fromBytes (xml, [&] (const void* d, size_t n) { juce::ValueTree t; return BoundedXmlReader::readTree (d, n, limits, treeLimits, t); });
          } },
        { "the shared reader over a file", "<a>a%b.wav</a>", [&] (const juce::String& xml) {
              auto f = folder.getChildFile ("text.xml");
              f.replaceWithText (xml);
              std::unique_ptr<juce::XmlElement> e;
              return BoundedXmlReader::readFile (f, limits, e);
          } },
        { "an expansion's name", "<ExpansionInfo Name=\"Pack%Two\" Version=\"1.0.0\"/>", [] (const juce::String& xml) {
              return fromBytes (xml, [] (const void* d, size_t n) { juce::ValueTree t; return ExpansionInfoReader::parseInfoBytes (d, n, t); });
          } },
        { "a user preset", "<Preset Name=\"a%b\" Version=\"1.0.0\"><Module ID=\"x\"/></Preset>", [] (const juce::String& xml) {
              return fromBytes (xml, [] (const void* d, size_t n) { juce::ValueTree t; return PresetFileReader::parsePresetBytes (d, n, t); });
          } },
        { "a sample map's sample name", "<samplemap ID=\"m\"><sample FileName=\"{PROJECT_FOLDER}a%b.wav\"/></samplemap>", [] (const juce::String& xml) {
              struct : PoolBase::DataProvider::Compressor {} compressor;
              juce::AudioFormatManager formats;
              const pool_content::DecodeContext context { compressor, formats, 0, false, 1 << 20 };
              juce::ValueTree tree;
              juce::var additional;
              auto stream = std::make_unique<juce::MemoryInputStream> (xml.toRawUTF8(), xml.getNumBytesAsUTF8(), true);
              return pool_content::decode (std::move (stream), tree, additional, context);
          } },
        { "a settings file", "<SETTINGS><a value=\"a%b\"/></SETTINGS>", [&] (const juce::String& xml) {
              auto f = folder.getChildFile ("settings.xml");
              f.replaceWithText (xml);
              return SettingsFileReader::read (f) != nullptr ? juce::Result::ok() : juce::Result::fail ("refused");
          } },
    };
}
} // namespace

TEST (NulCharacterReferences, EveryReaderOfOutsideXmlRefusesANulInANameWithItsReason)
{
    const auto folder = createUniqueTemporaryFolder ("nul-references");
    const auto readers = outsideXmlReaders (folder);

    for (const auto& reader : readers)
    {
        SCOPED_TRACE (reader.what);

        // The reader itself works: a harmless reference (the digit 0) reads.
        const auto harmless = reader.read (juce::String (reader.xml).replace ("%", "&#48;"));
        EXPECT_TRUE (harmless.wasOk()) << harmless.getErrorMessage();

        for (auto* nul : { "&#0;", "&#x0;", "&#X00;", "&#0000000;", "&#x00000000;" })
        {
            SCOPED_TRACE (nul);
            const auto r = reader.read (juce::String (reader.xml).replace ("%", nul));
            EXPECT_TRUE (r.failed()) << "read as " << reader.what;

            if (juce::String (reader.what) != "a settings file") // it logs the reason, answers null
            {
                EXPECT_TRUE (r.getErrorMessage().contains ("NUL")) << r.getErrorMessage();
            }
        }
    }

    folder.deleteRecursively();
}

TEST (NulCharacterReferences, EveryReaderOfOutsideXmlRefusesAReferenceToNoCharacterWithItsReason)
{
    const auto folder = createUniqueTemporaryFolder ("no-character-references");
    const auto readers = outsideXmlReaders (folder);

    for (const auto& reader : readers)
    {
        SCOPED_TRACE (reader.what);

        // The edges of what a text can hold read, as the character they name.
        for (auto* harmless : { "&#xD7FF;", "&#xE000;", "&#x10FFFF;", "&#1114111;", "&#xFFFD;", "&#000065;" })
        {
            SCOPED_TRACE (harmless);
            const auto r = reader.read (juce::String (reader.xml).replace ("%", harmless));
            EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
        }

        // Surrogates, numbers above U+10FFFF, and numbers that a 32-bit character wraps to
        // NUL or to another character.
        for (auto* none : { "&#xD800;", "&#xdfff;", "&#55296;", "&#x110000;", "&#1114112;", "&#xFFFFFFFF;", "&#880880880;",
                            "&#4294967296;", "&#4294967361;", "&#999999999999;" })
        {
            SCOPED_TRACE (none);
            const auto r = reader.read (juce::String (reader.xml).replace ("%", none));
            EXPECT_TRUE (r.failed()) << "read as " << reader.what;

            if (juce::String (reader.what) != "a settings file") // it logs the reason, answers null
            {
                EXPECT_TRUE (r.getErrorMessage().contains ("no character")) << r.getErrorMessage();
            }
        }
    }

    folder.deleteRecursively();
}

} // namespace quor::test
