#include "EditorScreenshot.h"

#include "tools/image/SamePixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace quor::host
{

namespace
{
const char* const noDisplayText = "cannot open the X display (run under xvfb-run -a)";
}

void requireXDisplay()
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        throw HostError (noDisplayText);

    XCloseDisplay (display);
}

juce::Image grabScreenArea (juce::Rectangle<int> area)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        throw HostError (noDisplayText);

    const auto root = DefaultRootWindow (display);
    XSync (display, False);
    auto* ximage = XGetImage (display, root, area.getX(), area.getY(), (unsigned int) area.getWidth(),
                              (unsigned int) area.getHeight(), AllPlanes, ZPixmap);

    if (ximage == nullptr)
    {
        XCloseDisplay (display);
        throw HostError ("reading the screen failed");
    }

    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto v = XGetPixel (ximage, x, y);
            pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) ((v & ximage->red_mask) >> 16),
                                                       (juce::uint8) ((v & ximage->green_mask) >> 8),
                                                       (juce::uint8) (v & ximage->blue_mask)));
        }

    XDestroyImage (ximage);
    XCloseDisplay (display);
    return image;
}

namespace
{
bool isOneColour (const juce::Image& image)
{
    const auto first = image.getPixelAt (0, 0);

    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            if (image.getPixelAt (x, y) != first)
                return false;

    return true;
}

void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** The part of the area (screen coordinates) that mapped top-level windows stacked above
    ours lie over, where the display shows them, not ours (the bounds of all such parts);
    with raise, ours is then raised to the top of the stack (directly: JUCE's toFront only
    asks a window manager, and a bare X server has none). Empty when nothing covers it, or
    when ours is not a top-level window of the display (nothing is known then about what
    covers it). */
juce::Rectangle<int> coveredPart (juce::ComponentPeer* peer, juce::Rectangle<int> area, bool raise)
{
    if (peer == nullptr)
        return {};

    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    // Another program's window can go away between the list and the question about it: its
    // BadWindow error is expected, and ignored while the list is read.
    const auto previousHandler = XSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });
    const auto ours = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    ::Window rootReturn = 0, parentReturn = 0;
    ::Window* children = nullptr;
    unsigned int numChildren = 0;
    bool above = false;
    juce::Rectangle<int> covered;

    // The root's children come bottom first: every mapped one after ours lies above it.
    if (XQueryTree (display, DefaultRootWindow (display), &rootReturn, &parentReturn, &children, &numChildren) != 0)
    {
        for (unsigned int i = 0; i < numChildren; ++i)
        {
            if (children[i] == ours)
            {
                above = true;
                continue;
            }

            XWindowAttributes a;

            if (above && XGetWindowAttributes (display, children[i], &a) != 0 && a.map_state == IsViewable)
            {
                const auto part = juce::Rectangle<int> (a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width).getIntersection (area);

                if (! part.isEmpty())
                    covered = covered.isEmpty() ? part : covered.getUnion (part);
            }
        }

        if (children != nullptr)
            XFree (children);
    }

    if (! covered.isEmpty() && raise)
        XRaiseWindow (display, ours);

    XSync (display, False);
    XSetErrorHandler (previousHandler);
    XCloseDisplay (display);
    return covered;
}
} // namespace

juce::Image grabUncoveredArea (juce::Component& window, juce::Rectangle<int> area)
{
    // Another program's window may have come up over the editor (a test beside this one on
    // the same display): the display shows what lies on top, so the editor's window comes to
    // the front again before each picture and its uncovered parts are painted anew, and a
    // picture over which a window came up while it was read is read again (after a random
    // pause, so two programs that raise their windows in turn do not meet again), for at most
    // half a minute.
    const auto coveredUntil = juce::Time::getMillisecondCounter() + 30000;

    for (;;)
    {
        if (const auto covered = coveredPart (window.getPeer(), area, false); ! covered.isEmpty())
        {
            // A raised window shows the other window's pixels until its own repaint reaches the
            // display, which the editor (a window of the plug-in, painting on its own connection,
            // part by part) sends when it gets to it, later on a loaded machine: the covered part
            // is read until it no longer shows what it showed covered and stays as it is over a
            // fifth of a second (no repaint half done).
            const auto coveredPicture = grabScreenArea (covered);
            coveredPart (window.getPeer(), area, true);
            window.repaint();
            pump (50);

            if (auto* peer = window.getPeer())
                peer->performAnyPendingRepaintsNow();

            auto previous = coveredPicture;

            for (int unchanged = 0; unchanged < 4 && juce::Time::getMillisecondCounter() <= coveredUntil; pump (50))
            {
                auto now = grabScreenArea (covered);
                unchanged = ! samePixels (now, coveredPicture) && samePixels (now, previous) ? unchanged + 1 : 0;
                previous = std::move (now);
            }
        }

        auto picture = grabScreenArea (area);

        if (coveredPart (window.getPeer(), area, false).isEmpty() || juce::Time::getMillisecondCounter() > coveredUntil)
            return picture;

        pump (10 + juce::Random::getSystemRandom().nextInt (200));
    }
}

void writeEditorScreenshot (HostedPlugin& plugin, const juce::File& pngFile, int settleMilliseconds, const juce::File& signalFile)
{
    requireXDisplay();
    auto& p = plugin.getInstance();

    if (! p.hasEditor())
        throw HostError ("the plug-in has no editor");

    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
    if (editor == nullptr)
        throw HostError ("the plug-in did not create its editor");

    juce::DocumentWindow window (p.getName(), juce::Colours::black, 0, true);
    window.setUsingNativeTitleBar (false);
    window.setTitleBarHeight (0);
    window.setContentNonOwned (editor.get(), true);
    window.setTopLeftPosition (0, 0);
    window.setVisible (true);
    window.toFront (false);

    pump (settleMilliseconds);

    if (signalFile != juce::File())
    {
        const auto giveUpAt = juce::Time::getMillisecondCounter() + 300000;

        while (! signalFile.exists())
        {
            if (juce::Time::getMillisecondCounter() > giveUpAt)
                throw HostError (("no file " + signalFile.getFullPathName() + " came within five minutes (--after)").toStdString());

            pump (20);
        }
    }

    const auto area = editor->getScreenBounds();
    if (area.isEmpty())
        throw HostError ("the editor has no size");

    // The window is mapped and painted asynchronously, later still on a loaded machine: after
    // the settle time, paint what is pending and grab again while the picture is one flat
    // colour (the bare window), for at most half a minute.
    auto grabUncovered = [&] { return grabUncoveredArea (window, area); };
    auto image = grabUncovered();
    const auto giveUpAt = juce::Time::getMillisecondCounter() + 30000;

    auto grabAgain = [&]
    {
        if (auto* peer = window.getPeer())
            peer->performAnyPendingRepaintsNow();

        pump (50);
        return grabUncovered();
    };

    while (isOneColour (image) && juce::Time::getMillisecondCounter() < giveUpAt)
        image = grabAgain();

    // A loaded machine paints the window in pieces: grab until two pictures in a row agree,
    // for at most two seconds (an animated interface never agrees; its last picture is taken).
    const auto stableBy = juce::Time::getMillisecondCounter() + 2000;

    for (auto next = grabAgain(); ! samePixels (image, next); next = grabAgain())
    {
        image = next;

        if (juce::Time::getMillisecondCounter() > stableBy)
            break;
    }

    writeFileAtomically (pngFile, [&] (juce::OutputStream& out) {
        juce::PNGImageFormat png;
        return png.writeImageToStream (image, out);
    });

    window.clearContentComponent();
    editor.reset();
    pump (50);
}

} // namespace quor::host
