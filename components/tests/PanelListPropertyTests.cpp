// Panels whose stored layout holds a list: the list is read from the layout or, when the layout
// has none, from a default made on the fly. Both must be read while the value that owns the list
// is alive (the default is freed with its temporary: the address sanitizer sees a read after free).

#include "WidgetTestSupport.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/panels/MatrixPeakMeter.h"
#include "components/panels/SampleMapBrowser.h"
#include "components/panels/VisibilityToggleBar.h"

namespace quor
{
namespace
{
juce::StringArray textsOf (const juce::var& list)
{
    juce::StringArray s;

    if (auto* a = list.getArray())
        for (const auto& v : *a)
            s.add (v.toString());

    return s;
}

/** The list the panel kept, as texts. */
using ListOfPanel = std::function<juce::StringArray (FloatingTile&)>;

struct ListCase
{
    const char* type;
    const char* property;
    const char* listJson;
    ListOfPanel listOf;
};

juce::StringArray exportedList (FloatingTile& tile, const char* property)
{
    return textsOf (juce::JSON::parse (tile.exportAsJSON()).getProperty (property, {}));
}

TEST (PanelListProperties, ListsAreReadFromTheLayoutAndFromTheirDefault)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    const ListCase cases[] = {
        { "SampleMapBrowser", "SampleList", R"(["a.wav", "b.wav"])",
          [] (FloatingTile& t) { return dynamic_cast<SampleMapBrowser&> (*t.getCurrentFloatingPanel()).getSampleList(); } },
        { "VisibilityToggleBar", "IconIds", R"(["first", "second"])",
          [] (FloatingTile& t) { return dynamic_cast<VisibilityToggleBar&> (*t.getCurrentFloatingPanel()).getIconIds(); } },
        { "MatrixPeakMeter", "ChannelIndexes", R"([1, 0])",
          [] (FloatingTile& t) { return exportedList (t, "ChannelIndexes"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        const auto expected = textsOf (juce::JSON::parse (c.listJson));
        ASSERT_EQ (expected.size(), 2);

        for (const bool withList : { false, true })
        {
            SCOPED_TRACE (withList ? "list in the layout" : "default list");
            auto json = juce::String (R"({"Type": ")") + c.type + "\"";

            if (withList)
                json << ", \"" << c.property << "\": " << c.listJson;

            FloatingTile tile (nullptr, nullptr, juce::JSON::parse (json + "}"));
            ASSERT_NE (tile.getCurrentFloatingPanel(), nullptr);
            ASSERT_EQ (tile.getCurrentFloatingPanel()->getPanelTypeId().toString(), c.type);

            const auto kept = c.listOf (tile);
            EXPECT_EQ (kept, withList ? expected : juce::StringArray()) << kept.joinIntoString (",");
        }
    }
}

} // namespace
} // namespace quor
