// A character reference to NUL ("&#0;") in XML from outside: JUCE's parser drops the
// character, so a name "a&#0;b.wav" would quietly become another, "ab.wav". Every reader of
// outside XML refuses it through the shared reader with a reason that names it, whichever
// form the reference takes; the same file with a harmless reference still reads.

#include "compression/pools/PoolContent.h"
#include "core/main_controller/presets/PresetFileReader.h"
#include "core/settings/SettingsFileReader.h"
#include "expansions/ExpansionInfoReader.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "tools/valuetree/BoundedXmlReader.h"

#include <gtest/gtest.h>

#include <functional>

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
} // namespace

TEST (NulCharacterReferences, EveryReaderOfOutsideXmlRefusesANulInANameWithItsReason)
{
    const auto folder = createUniqueTemporaryFolder ("nul-references");
    const BoundedXmlReader::Limits limits { 1 << 20, 1000, 32 };
    const BoundedXmlReader::TreeLimits treeLimits { 1000, 64, 1 << 20 };

    const Reader readers[] = {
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

} // namespace quor::test
