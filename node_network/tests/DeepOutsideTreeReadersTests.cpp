// The readers of outside trees in the areas below the network (settings files, preset files
// and the trees they hold, the embedded-data builder's XML sources) each refuse a tree
// nested deeper than the shared ceiling, on the stack of a host's worker thread, before a tree
// of it is built. (The network's own two readers are checked with the network.)

#include "compression/embedding/EmbeddedFrameBuilder.h"
#include "core/main_controller/presets/PresetFileReader.h"
#include "core/settings/SettingsFileReader.h"
#include "tools/valuetree/OutsideTreeDepth.h"

#include "quor_test/CapturedLog.h"
#include "quor_test/NestedInputs.h"
#include "quor_test/SmallStackThread.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace quor;

TEST (DeepOutsideTreeReaders, EachRefusesATreeDeeperThanTheCeilingOnASmallStack)
{
    struct Outcome
    {
        juce::Result result = juce::Result::ok();
        bool builtSomething = false;
    };

    juce::TemporaryFile source (".xml");
    const auto deeperThanTheCeiling = maxOutsideTreeDepth + 44;
    ASSERT_TRUE (source.getFile().replaceWithText (test::nestedMarkup (10000)));

    struct Case
    {
        const char* reader;
        std::function<Outcome()> read;
        juce::String refusal;
    };

    const auto ceilingRefusal = "nest deeper than " + juce::String (maxOutsideTreeDepth) + " levels";

    const Case cases[] = {
        // Its depth limit was its tag count: 300 levels (600 tags) were parsed.
        { "settings file", [&] {
              test::CapturedLog log;
              const auto text = test::nestedMarkup (deeperThanTheCeiling);
              const auto xml = SettingsFileReader::parseBytes (text.toRawUTF8(), text.getNumBytesAsUTF8(), "GeneralSettings.xml");
              const auto line = log.getLines().joinIntoString ("\n");
              return Outcome { xml == nullptr ? juce::Result::fail (line) : juce::Result::ok(), xml != nullptr };
          }, ceilingRefusal },
        { "preset file", [&] {
              const auto text = test::nestedMarkup (10000);
              juce::ValueTree tree;
              const auto r = PresetFileReader::parsePresetBytes (text.toRawUTF8(), text.getNumBytesAsUTF8(), tree);
              return Outcome { r, tree.isValid() };
          }, "nest deeper than " + juce::String (PresetFileReader::maxDepth) + " levels" },
        // An element tree that a caller parsed elsewhere.
        { "preset element", [&] {
              juce::ValueTree tree;
              const auto r = PresetFileReader::elementToTree (*test::nestedElement (deeperThanTheCeiling), tree);
              return Outcome { r, tree.isValid() };
          }, ceilingRefusal },
        // Read with JUCE's own parser before.
        { "embedded-data source", [&] {
              juce::ValueTree tree;
              const auto r = EmbeddedFrameBuilder::readTree (source.getFile(), tree);
              return Outcome { r, tree.isValid() };
          }, ceilingRefusal },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reader);

        test::runOnThreadWithStack (256 * 1024 * test::sanitizerStackFactor, [&]
        {
            const auto outcome = c.read();
            EXPECT_TRUE (outcome.result.failed());
            EXPECT_TRUE (outcome.result.getErrorMessage().contains (c.refusal)) << outcome.result.getErrorMessage();
            EXPECT_FALSE (outcome.builtSomething);
        });
    }
}

} // namespace
