#include "EditorScreenshot.h"

#include "EditorWindow.h"
#include "XImagePixels.h"
#include "tools/image/SamePixels.h"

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

    auto image = toImage (*ximage, ximage->red_mask, ximage->green_mask, ximage->blue_mask);
    XDestroyImage (ximage);
    XCloseDisplay (display);
    return image;
}

namespace
{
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

    auto shown = std::make_unique<EditorWindow> (p.getName(), *editor);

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

    const auto image = shown->grabContent();

    writeFileAtomically (pngFile, [&] (juce::OutputStream& out) {
        juce::PNGImageFormat png;
        return png.writeImageToStream (image, out);
    });

    shown.reset();
    editor.reset();
    pump (50);
}

} // namespace quor::host
