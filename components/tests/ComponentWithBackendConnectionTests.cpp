// A window with floating tiles hands out its root tile; a panel inside finds the window and
// the first panel of a type, searched in tile order with each tile's panel first.

#include "components/floating_tiles/ComponentWithBackendConnection.h"
#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/FloatingTileContainer.h"
#include "components/floating_tiles/FloatingTileContent.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{

// The window and its tile tree in one object: the layout string is parsed as JSON and becomes the
// root tile, built without a controller. The window owns that tile as a member, so the pointer it
// hands out is valid just as long as the window.
struct TileWindow : public juce::Component,
                    public ComponentWithBackendConnection
{
    explicit TileWindow (const juce::String& layout)
        : root (nullptr, nullptr, juce::JSON::parse (layout))
    {
        addAndMakeVisible (root);
        setSize (400, 300);
        root.setBounds (getLocalBounds());
    }

    FloatingTile* getRootFloatingTile() override { return &root; }

    FloatingTile root;
};

// Follows one index per level down from the root: { 0, 1 } takes tile 0 of the root's container,
// then tile 1 of the container inside it. An empty path gives the root itself. A level that is no
// container, or an index past its end, gives null; indices must not be negative.
FloatingTile* tileAt (FloatingTile& root, std::initializer_list<int> path)
{
    auto* t = &root;

    for (int i : path)
    {
        auto* c = dynamic_cast<FloatingTileContainer*> (t->getCurrentFloatingPanel());

        if (c == nullptr || i >= c->getNumTiles())
            return nullptr;

        t = c->getTile (i);
    }

    return t;
}

TEST (ComponentWithBackendConnection, FindsTheWindowAndTheFirstPanelOfATypeInTileOrder)
{
    // Two types occur twice, at different depths: a Spacer at { 0, 0 } and { 1 }, a
    // MidiChannelList at { 0, 1 } and { 2 }. A search level by level would find the shallow ones
    // first, so the expected deep ones prove that each branch is finished before the next.
    TileWindow w ("{\"Type\": \"HorizontalTile\", \"Content\": ["
                  "  {\"Type\": \"VerticalTile\", \"Content\": [{\"Type\": \"Spacer\"}, {\"Type\": \"MidiChannelList\"}]},"
                  "  {\"Type\": \"Spacer\"},"
                  "  {\"Type\": \"MidiChannelList\"}]}");

    auto* firstSpacer = tileAt (w.root, { 0, 0 });
    auto* secondList = tileAt (w.root, { 2 });
    ASSERT_NE (firstSpacer, nullptr);
    ASSERT_NE (secondList, nullptr);

    struct Case { const char* type; FloatingTileContent* expected; };
    const Case cases[] = { { "HorizontalTile", w.root.getCurrentFloatingPanel() },
                           { "VerticalTile", tileAt (w.root, { 0 })->getCurrentFloatingPanel() },
                           { "Spacer", firstSpacer->getCurrentFloatingPanel() },
                           { "MidiChannelList", tileAt (w.root, { 0, 1 })->getCurrentFloatingPanel() },
                           { "Markdown Editor", nullptr } };

    for (const auto& c : cases)
        EXPECT_EQ (w.findFirstPanelOfType (c.type), c.expected) << c.type;

    // From any component inside (a panel deep down), and the window itself; none outside.
    EXPECT_EQ (ComponentWithBackendConnection::findFor (secondList), &w);
    EXPECT_EQ (ComponentWithBackendConnection::findFor (&w), &w);
    juce::Component outside;
    EXPECT_EQ (ComponentWithBackendConnection::findFor (&outside), nullptr);
    EXPECT_EQ (ComponentWithBackendConnection::findFirstPanelOfType (nullptr, "Spacer"), nullptr);
}

} // namespace
} // namespace quor
