#include "EditorScreenshot.h"
#include "EditorWindow.h"

#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{

constexpr juce::uint32 ours = 0xff2060a0, theirs = 0xff00ff00;

/** Two colours (a picture of one flat colour is taken for a window not painted yet). */
struct Painted : public juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (ours));
        g.setColour (juce::Colour (0xffa02060));
        g.fillRect (getLocalBounds().removeFromRight (40));
    }
};

/** Another program's window: its own connection to the display, a window of one colour over
    the screen's top left, which it maps and unmaps without this process's message loop
    hearing of it until the next pump. */
class OtherProgramsWindow
{
public:
    explicit OtherProgramsWindow (juce::Rectangle<int> area)
    {
        display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return;

        XSetWindowAttributes a {};
        a.override_redirect = True;
        a.background_pixel = theirs & 0xffffff;
        window = XCreateWindow (display, DefaultRootWindow (display), area.getX(), area.getY(), (unsigned int) area.getWidth(),
                                (unsigned int) area.getHeight(), 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWBackPixel, &a);
    }

    ~OtherProgramsWindow()
    {
        if (display != nullptr)
        {
            XDestroyWindow (display, window);
            XCloseDisplay (display);
        }
    }

    bool isOpen() const noexcept { return display != nullptr; }

    void map()
    {
        XMapRaised (display, window);
        XSync (display, False);
    }

    void unmap()
    {
        XUnmapWindow (display, window);
        XSync (display, False);
    }

private:
    ::Display* display = nullptr;
    ::Window window = 0;
};

bool displayHasComposite()
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    int opcode = 0, event = 0, error = 0;
    const bool has = XQueryExtension (display, "Composite", &opcode, &event, &error) != 0;
    XCloseDisplay (display);
    return has;
}

/** The number of pixels whose colours differ (the sizes differing: all). */
int pixelsApart (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return std::numeric_limits<int>::max();

    int n = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += ((a.getPixelAt (x, y).getARGB() ^ b.getPixelAt (x, y).getARGB()) & 0xffffffu) != 0 ? 1 : 0;

    return n;
}

bool screenShows (juce::uint32 colour)
{
    return (quor::host::grabScreenArea ({ 2, 2, 1, 1 }).getPixelAt (0, 0).getARGB() | 0xff000000u) == colour;
}

} // namespace

// A picture of the editor's window holds the window's own pixels, whatever another program's
// window does over it: one that lies over it while the picture is taken, and one that went away
// just before, whose pixels the display goes on showing until the editor has repainted (an
// editor on a loaded machine does so late: a test beside another on one display got the other
// test's interface as its own). A display without the Composite extension shows only what lies
// on top: there the window is raised past the other, and the second row cannot be met.
TEST (EditorWindow, APictureHoldsOnlyTheWindowsOwnPixels)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    const auto editorArea = juce::Rectangle<int> (0, 0, 300, 200);
    const bool composite = displayHasComposite();

    for (const bool goneBeforeThePicture : { false, true })
    {
        SCOPED_TRACE (goneBeforeThePicture ? "the other window went away just before the picture" : "the other window lies over it");

        if (goneBeforeThePicture && ! composite)
            continue;

        Painted content;
        content.setSize (editorArea.getWidth(), editorArea.getHeight());
        quor::host::EditorWindow window ("editor", content);
        EXPECT_EQ (window.isRedirected(), composite);
        ASSERT_TRUE (quor::test::pumpUntil ([] { return screenShows (ours); }, 30000)) << "the window shows its content";

        OtherProgramsWindow other (editorArea.withSizeKeepingCentre (200, 120).withPosition (0, 0));
        ASSERT_TRUE (other.isOpen());
        other.map();
        ASSERT_TRUE (quor::test::pumpUntil ([] { return screenShows (theirs); }, 30000)) << "the other window shows over it";

        if (goneBeforeThePicture)
            other.unmap();

        const auto picture = window.grabContent();
        ASSERT_EQ (picture.getBounds(), editorArea.withZeroOrigin());
        const auto painted = content.createComponentSnapshot (content.getLocalBounds());
        EXPECT_EQ (pixelsApart (picture, painted), 0) << "pixels in the picture that the window does not show";
    }
}

namespace
{
/** Curves at fractional places all over the window, whose edge pixels depend on where the
    paint that drew them started. Armed, the next paint asks for a repaint of a part of its own
    a moment later, once (as an editor's timer does on its first tick). */
struct Curves : public juce::Component, private juce::Timer
{
    void armLateRepaint() { armed = true; }

    void paint (juce::Graphics& g) override
    {
        if (std::exchange (armed, false))
            startTimer (30);

        g.fillAll (juce::Colour (0xff202428));

        for (int i = 0; i < 24; ++i)
        {
            const auto x = 7.3f + (float) (i % 6) * 48.7f, y = 5.9f + (float) (i / 6) * 47.3f;
            g.setColour (juce::Colour::fromHSV ((float) i / 24.0f, 0.7f, 0.9f, 1.0f));
            g.fillEllipse (x, y, 31.7f, 29.3f);
            g.setColour (juce::Colours::white);
            g.drawRoundedRectangle (x + 3.1f, y + 2.7f, 24.9f, 22.3f, 6.3f, 1.7f);
        }
    }

private:
    void timerCallback() override
    {
        stopTimer();
        repaint (97, 23, 151, 131);
    }

    bool armed = false;
};
} // namespace

// A window repainted in pieces (a strip exposed apart from the rest, as a resize on a loaded
// machine does) shows curves' edge pixels otherwise than one painted whole: JUCE flattens a
// curve in the pixels of the part it paints, from that part's corner. A picture of the whole
// paint is the same whatever pieces came before: the content's own snapshot, pixel for pixel,
// before the strips and after each of them, and after a part the content repainted on its own
// a moment after the exposure.
TEST (EditorWindow, APictureOfTheWholePaintIsTheSameWhateverPiecesCameBefore)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Curves content;
    content.setSize (300, 200);
    quor::host::EditorWindow window ("editor", content);
    const auto snapshot = content.createComponentSnapshot (content.getLocalBounds());

    const auto whole = window.grabWholePaint();
    ASSERT_EQ (whole.getBounds(), content.getLocalBounds());
    EXPECT_EQ (pixelsApart (whole, snapshot), 0) << "the whole paint against the content's snapshot";

    int piecesApart = 0;

    for (const auto strip : { juce::Rectangle<int> (97, 0, 203, 200), { 0, 61, 300, 139 }, { 151, 23, 113, 131 } })
    {
        SCOPED_TRACE ("a strip at " + strip.toString());
        const auto inPieces = window.grabWholePaint (strip);
        ASSERT_EQ (inPieces.getBounds(), content.getLocalBounds());
        piecesApart += pixelsApart (inPieces, snapshot);

        EXPECT_EQ (pixelsApart (window.grabWholePaint(), snapshot), 0) << "the whole paint after the strip";
    }

    EXPECT_GT (piecesApart, 0) << "pictures of a window painted in pieces, apart from its snapshot";

    // A part the content repaints on its own a moment after the exposure's paint is painted
    // whole again.
    content.armLateRepaint();
    EXPECT_EQ (pixelsApart (window.grabWholePaint(), snapshot), 0) << "the whole paint, with a part repainted after it";
}
