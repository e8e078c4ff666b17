/*
 * Mouse and file-drag handlers are called directly with hand-made events, and the objects that
 * reach a listener are then checked. Recorder collects those objects, makeEvent builds the input,
 * and keysOf reduces an object to its key names. What arrives depends on the callback or file-drop
 * level set beforehand, so each test sets the level before it sends anything. The remaining tests
 * cover the drag-area constrainer, the image component's choice of a frame from a strip, and the
 * name tables.
 */
#include "WidgetTestSupport.h"
#include "components/widgets/MouseCallbackComponent.h"

namespace quor
{
namespace
{
struct Recorder : public MouseCallbackComponent::Listener
{
    void mouseCallback (const juce::var& e) override { events.add (e); }
    void fileDropCallback (const juce::var& e) override { drops.add (e); }

    // A stored var shares its object with whoever made it, so an object reused for a later event
    // would also change the entries kept here.
    juce::Array<juce::var> events;
    juce::Array<juce::var> drops;
};

// The component is both target and origin, so positions are in its own coordinates. down is where
// the press began, and drag distances are measured from it; when left out, it is the component's
// origin.
juce::MouseEvent makeEvent (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods, juce::Point<float> down = {})
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, pos, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, down, now, 1, false);
}

// Names come in the order they were set, so comparing the lists also checks the key order. A value
// that holds no object gives an empty list.
juce::StringArray keysOf (const juce::var& v)
{
    juce::StringArray keys;

    if (auto* o = v.getDynamicObject())
        for (const auto& p : o->getProperties())
            keys.add (p.name.toString());

    return keys;
}

const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

TEST (MouseCallbackComponent, LevelAndActionDecideEventsAndKeys)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // The key sets build on one another: each richer level appends to the simpler one, in the
    // order the event object must have.
    const juce::StringArray clickKeys { "clicked", "doubleClick", "rightClick", "mouseUp", "mouseDownX", "mouseDownY",
                                        "x", "y", "shiftDown", "cmdDown", "altDown", "ctrlDown" };
    auto withHover = clickKeys;
    withHover.add ("hover");
    auto withDrag = withHover;
    withDrag.addArray ({ "insideDrag", "drag", "isDragOnly", "dragX", "dragY" });

    enum Op { press, release, dbl, drag, move, enter, exit };

    struct Case { const char* level; Op op; bool delivered; juce::StringArray keys; };
    // "All Callbacks" sends the same keys as the dragging level and differs in also delivering
    // plain moves. An unknown level name delivers nothing.
    const Case cases[] = {
        { "No Callbacks", press, false, {} },
        { "Context Menu", press, false, {} },
        { "Clicks Only", press, true, clickKeys },
        { "Clicks Only", release, true, clickKeys },
        { "Clicks Only", dbl, true, clickKeys },
        { "Clicks Only", enter, false, {} },
        { "Clicks Only", drag, false, {} },
        { "Clicks & Hover", enter, true, withHover },
        { "Clicks & Hover", exit, true, withHover },
        { "Clicks & Hover", drag, false, {} },
        { "Clicks, Hover & Dragging", drag, true, withDrag },
        { "Clicks, Hover & Dragging", move, false, {} },
        { "All Callbacks", move, true, withDrag },
        { "no such level", press, false, {} },
    };

    for (const auto& c : cases)
    {
        // A new component and recorder for each case mean that the count below is exactly 0 or 1.
        MouseCallbackComponent m;
        m.setSize (100, 100);
        Recorder r;
        m.addMouseCallbackListener (&r);
        m.setCallbackLevel (c.level);

        const auto e = makeEvent (m, { 10.0f, 20.0f }, left, { 4.0f, 5.0f });

        switch (c.op)
        {
            case press:   m.mouseDown (e); break;
            case release: m.mouseUp (e); break;
            case dbl:     m.mouseDoubleClick (e); break;
            case drag:    m.mouseDrag (e); break;
            case move:    m.mouseMove (e); break;
            case enter:   m.mouseEnter (e); break;
            case exit:    m.mouseExit (e); break;
        }

        // This is an ASSERT because the keys are read from the first event, which must exist for
        // the comparison to mean anything.
        ASSERT_EQ (r.events.size(), c.delivered ? 1 : 0) << c.level << " " << (int) c.op;

        if (c.delivered)
        {
            EXPECT_EQ (keysOf (r.events[0]), c.keys) << c.level << " " << (int) c.op;
        }
    }
}

TEST (MouseCallbackComponent, EventValues)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    MouseCallbackComponent m;
    m.setSize (100, 100);
    Recorder r;
    m.addMouseCallbackListener (&r);
    m.setCallbackLevel ("Clicks, Hover & Dragging");

    m.mouseDown (makeEvent (m, { 10.5f, 20.5f }, left, { 10.5f, 20.5f }));
    // The drag ends at x = 130, outside the 100 px wide component, so insideDrag is 0. The
    // distances are 130 - 10.5 = 119.5 and 23 - 20.5 = 2.5.
    m.mouseDrag (makeEvent (m, { 130.0f, 23.0f }, left, { 10.5f, 20.5f }));
    m.mouseUp (makeEvent (m, { 30.0f, 21.0f }, right, { 30.0f, 21.0f }));
    m.mouseExit (makeEvent (m, { 30.0f, 21.0f }, right, { 30.0f, 21.0f }));

    ASSERT_EQ (r.events.size(), 4);
    const auto& pressed = r.events[0];
    EXPECT_TRUE ((bool) pressed["clicked"]);
    EXPECT_EQ ((int) pressed["x"], 10); // halves round to even
    EXPECT_EQ ((int) pressed["y"], 20);
    EXPECT_TRUE ((bool) pressed["hover"]);
    EXPECT_FALSE ((bool) pressed["isDragOnly"]);

    const auto& dragged = r.events[1];
    EXPECT_TRUE ((bool) dragged["drag"]);
    EXPECT_EQ ((int) dragged["insideDrag"], 0);
    EXPECT_EQ ((int) dragged["dragX"], 120); // 119.5 rounds to even
    EXPECT_EQ ((int) dragged["dragY"], 2);   // 2.5 rounds to even
    EXPECT_TRUE ((bool) dragged["isDragOnly"]);

    const auto& released = r.events[2];
    EXPECT_TRUE ((bool) released["mouseUp"]);
    EXPECT_TRUE ((bool) released["rightClick"]);

    const auto& exited = r.events[3];
    EXPECT_FALSE ((bool) exited["hover"]);
    EXPECT_FALSE ((bool) exited["rightClick"]); // enter and exit never report a right click

    // each listener got its own object: the first press event did not change with later ones
    m.mouseDown (makeEvent (m, { 50.0f, 60.0f }, left, { 50.0f, 60.0f }));
    EXPECT_EQ ((int) r.events[0]["x"], 10);
    EXPECT_EQ ((int) r.events[4]["x"], 50);
}

TEST (MouseCallbackComponent, ListenersAreWeakAndUnique)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    MouseCallbackComponent m;
    m.setCallbackLevel ("Clicks Only");
    Recorder a;
    m.addMouseCallbackListener (&a);
    // The same listener is added twice on purpose, and one press must still give one event.
    m.addMouseCallbackListener (&a);

    {
        // This listener is destroyed at the closing brace without being removed, so the press
        // below meets an entry whose object is gone.
        Recorder gone;
        m.addMouseCallbackListener (&gone);
    }

    m.mouseDown (makeEvent (m, { 1.0f, 1.0f }, left));
    EXPECT_EQ (a.events.size(), 1);

    // One removal is enough after two adds: the second press leaves the count at 1.
    m.removeMouseCallbackListener (&a);
    m.mouseDown (makeEvent (m, { 1.0f, 1.0f }, left));
    EXPECT_EQ (a.events.size(), 1);
}

TEST (MouseCallbackComponent, FileDropsNeedOneMatchingFileAndAKnownLevel)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    MouseCallbackComponent m;
    Recorder r;
    m.addMouseCallbackListener (&r);

    m.setAllowedFileDrop ("Drop Only", "*.wav; *.aif,,*.WAV");
    EXPECT_EQ (m.getFileDropLevel(), 1);
    // Semicolons and commas both separate patterns, spaces are trimmed and the empty entry between
    // two commas is dropped. Spellings that differ only in case stay separate.
    EXPECT_EQ (m.getFileDropWildcards(), juce::StringArray ({ "*.wav", "*.aif", "*.WAV" }));

    // The list contains both spellings of the pattern, so the upper-case name matches whether or
    // not case is ignored.
    EXPECT_TRUE (m.isInterestedInFileDrag ({ "/home/user/LOOP.WAV" }));
    EXPECT_FALSE (m.isInterestedInFileDrag ({ "/home/user/a.wav", "/home/user/b.wav" })); // two files are refused
    EXPECT_FALSE (m.isInterestedInFileDrag ({ "/home/user/notes.txt" }));

    // "Drop Only": drops arrive, hovering does not
    m.fileDragEnter ({ "/home/user/a.wav" }, 3, 4);
    // Had the enter at (3, 4) been delivered, it would be the first entry, and x would read 3
    // instead of 5.
    m.filesDropped ({ "/home/user/a.wav" }, 5, 6);
    ASSERT_EQ (r.drops.size(), 1);
    EXPECT_TRUE ((bool) r.drops[0]["drop"]);
    EXPECT_EQ ((int) r.drops[0]["x"], 5);
    EXPECT_EQ (r.drops[0]["fileName"].toString(), "/home/user/a.wav");

    m.setAllowedFileDrop ("All Callbacks", "*.wav");
    m.fileDragEnter ({ "/home/user/a.wav" }, 3, 4);
    m.fileDragMove ({ "/home/user/a.wav" }, 7, 8);
    m.fileDragExit ({ "/home/user/a.wav" });
    // One drop from before plus enter, move and exit make four, so the new entries are at 1 to 3.
    ASSERT_EQ (r.drops.size(), 4);
    EXPECT_TRUE ((bool) r.drops[1]["hover"]);
    EXPECT_EQ ((int) r.drops[2]["x"], 7);
    EXPECT_FALSE ((bool) r.drops[3]["hover"]);
    // Leaving carries no position, so x is 0.
    EXPECT_EQ ((int) r.drops[3]["x"], 0);

    // an unknown level switches drops off instead of accepting drags nothing delivers
    m.setAllowedFileDrop ("Sometimes", "*.wav");
    EXPECT_EQ (m.getFileDropLevel(), 0);
    EXPECT_FALSE (m.isInterestedInFileDrag ({ "/home/user/a.wav" }));

    m.setAllowedFileDrop ("", "*.wav");
    EXPECT_EQ (m.getFileDropLevel(), 0);
    // An empty level clears the patterns too, even though one was passed in.
    EXPECT_TRUE (m.getFileDropWildcards().isEmpty());
}

TEST (MouseCallbackComponent, DraggingStaysInsideTheDragArea)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    struct BoundsRecorder : public MouseCallbackComponent::RectangleConstrainer::Listener
    {
        void boundsChanged (const juce::Rectangle<int>& b) override { last = b; ++calls; }
        juce::Rectangle<int> last;
        int calls = 0;
    };

    MouseCallbackComponent::RectangleConstrainer c;
    BoundsRecorder l;
    c.setDragArea ({ 0, 0, 100, 100 });
    c.addListener (&l);

    // a component wider than the area ends aligned to its right edge, whatever the position
    for (int x : { -80, 0, 20, 200 })
    {
        juce::Rectangle<int> b (x, 10, 150, 40);
        // The four false flags say that no edge is being stretched, so this is a plain move: the
        // position may change and the size stays.
        c.checkBounds (b, {}, {}, false, false, false, false);
        // 100 - 150 = -50 puts the right edges together, and all four starting positions end
        // there.
        EXPECT_EQ (b.getX(), -50) << x;
        EXPECT_EQ (b.getY(), 10);
    }

    juce::Rectangle<int> low (10, 90, 20, 40);
    c.checkBounds (low, {}, {}, false, false, false, false);
    // The bottom would be at 90 + 40 = 130, so the rectangle moves up to 100 - 40 = 60.
    EXPECT_EQ (low.getY(), 60);
    EXPECT_EQ (l.last, low);
    // Four calls in the loop and one after it: the listener hears once per check, with the
    // corrected rectangle.
    EXPECT_EQ (l.calls, 5);
}

TEST (ImageComponentWithMouseCallback, DrawsOneFrameAtTheComponentsAspect)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    ImageComponentWithMouseCallback c;
    // A 2:1 component makes each frame of the 200 px wide strip 100 rows high, so an offset of 100
    // selects rows 100 to 199.
    c.setSize (100, 50);

    juce::Image strip (juce::Image::ARGB, 200, 1000, true);
    strip.clear ({ 0, 100, 200, 100 }, juce::Colours::red); // rows 100 .. 199
    c.setImage (strip);
    c.setOffset (100);

    EXPECT_EQ (c.getSourceArea(), juce::Rectangle<int> (0, 100, 200, 100));
    const auto img = test::paintToImage (c);
    // Everything outside the red rows is transparent, so red near both the top and the bottom edge
    // shows that exactly this frame fills the component.
    EXPECT_EQ (img.getPixelAt (50, 2), juce::Colours::red);
    EXPECT_EQ (img.getPixelAt (50, 47), juce::Colours::red);

    c.setAlpha (0.5f);
    // Half opacity gives about 128 of 255; the tolerance of 2 leaves room for rounding while
    // blending.
    EXPECT_NEAR (test::paintToImage (c).getPixelAt (50, 25).getAlpha(), 128, 2);
}

TEST (MouseCallbackNames, EventTypesAndLevels)
{
    EXPECT_EQ (getMouseEventTypeName (0), juce::Identifier ("Moved"));
    EXPECT_EQ (getMouseEventTypeName (9), juce::Identifier ("FileDrop"));
    EXPECT_EQ (getMouseEventTypeName (10), juce::Identifier ("Nothing"));
    // The last valid index is 10, and one past it gives a null Identifier.
    EXPECT_TRUE (getMouseEventTypeName (11).isNull());
    // The names in this table have no spaces, unlike the "All Callbacks" text that
    // setCallbackLevel takes.
    EXPECT_EQ (getMouseCallbackLevelName (5), juce::Identifier ("AllCallbacks"));
    EXPECT_TRUE (getMouseCallbackLevelName (6).isNull());
    EXPECT_EQ (MouseCallbackComponent::getCallbackPropertyNames().size(), 20);
}

} // namespace
} // namespace quor
