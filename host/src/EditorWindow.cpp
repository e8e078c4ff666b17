#include "EditorWindow.h"

#include "EditorScreenshot.h"
#include "XImagePixels.h"
#include "tools/image/SamePixels.h"

#include <X11/extensions/Xcomposite.h>

namespace quor::host
{

namespace
{
/** Counts the X errors of every connection of the process while it lives, in place of the
    handler that would report them: a request of ours that the server refuses (a display whose
    extension answers otherwise, a window that has just gone) is a way back to the display's
    own pixels, not a message. */
class ErrorTrap
{
public:
    ErrorTrap() : previous (XSetErrorHandler ([] (::Display*, XErrorEvent*) { ++errors; return 0; })) { errors = 0; }
    ~ErrorTrap() { XSetErrorHandler (previous); }

    int count() const noexcept { return errors; }

private:
    static inline int errors = 0;
    XErrorHandler previous;
};

bool isOneColour (const juce::Image& image)
{
    const auto first = image.getPixelAt (0, 0);

    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            if (image.getPixelAt (x, y) != first)
                return false;

    return true;
}

::Window windowOf (juce::Component& window)
{
    auto* peer = window.getPeer();
    return peer != nullptr ? (::Window) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
}
} // namespace

EditorWindow::EditorWindow (const juce::String& name, juce::Component& c)
    : window (name, juce::Colours::black, 0, true), content (c)
{
    window.setUsingNativeTitleBar (false);
    window.setTitleBarHeight (0);

    // Before the window is first mapped, so every pixel it ever shows is in its own picture.
    redirect();

    window.setContentNonOwned (&content, true);
    window.setTopLeftPosition (0, 0);
    window.setVisible (true);
    window.toFront (false);
}

EditorWindow::~EditorWindow()
{
    window.clearContentComponent();

    // The server ends the redirection with the connection that asked for it.
    if (redirection != nullptr)
        XCloseDisplay (redirection);
}

void EditorWindow::redirect()
{
    const auto handle = windowOf (window);

    if (handle == 0)
        return;

    // JUCE's own connection can still hold the window's creation in its buffer, unsent: a
    // question on it that waits for the server's answer (where the pointer is) sends all before
    // it, so the server knows the window when this connection names it.
    [[maybe_unused]] const auto pointer = juce::Desktop::getMousePosition();

    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return;

    int eventBase = 0, errorBase = 0, major = 0, minor = 2;

    // Version 0.2 names a window's picture as a pixmap.
    if (XCompositeQueryExtension (display, &eventBase, &errorBase) != 0 && XCompositeQueryVersion (display, &major, &minor) != 0
        && (major > 0 || minor >= 2))
    {
        const ErrorTrap trap;

        // Mapped, a redirected window starts from a copy of the screen's pixels where it lies
        // (another program's window, say) until its first paint: with a background the server
        // clears it to black instead.
        XSetWindowBackground (display, handle, BlackPixel (display, DefaultScreen (display)));
        XCompositeRedirectWindow (display, handle, CompositeRedirectAutomatic);
        XSync (display, False);

        if (trap.count() == 0)
        {
            redirection = display;
            return;
        }
    }

    XCloseDisplay (display);
}

juce::Image EditorWindow::grabContent()
{
    auto grab = [this]
    {
        if (redirection != nullptr)
            if (auto picture = grabRedirected (window.getLocalArea (&content, content.getLocalBounds())); picture.isValid())
                return picture;

        return grabUncoveredArea (window, content.getScreenBounds());
    };

    auto grabAgain = [&]
    {
        if (auto* peer = window.getPeer())
            peer->performAnyPendingRepaintsNow();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        return grab();
    };

    // The window is mapped and painted asynchronously, later still on a loaded machine: paint
    // what is pending and grab again while the picture is one flat colour (the bare window),
    // for at most half a minute.
    auto image = grab();
    const auto giveUpAt = juce::Time::getMillisecondCounter() + 30000;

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

    return image;
}

namespace
{
/** Clears the part given (the whole window where empty) of the window and of every window
    inside it to the colour given, in each one's own pixels, each with an exposure of that part
    to its owner, and gives each its background back: none for the windows inside (JUCE makes
    its windows without one), black for the outer one where `black` (redirect() gives it). */
void exposeTree (::Display* display, ::Window handle, juce::Rectangle<int> area, unsigned long colour, bool black)
{
    XSetWindowBackground (display, handle, colour);
    XClearArea (display, handle, area.getX(), area.getY(), (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), True);

    if (black)
        XSetWindowBackground (display, handle, BlackPixel (display, DefaultScreen (display)));
    else
        XSetWindowBackgroundPixmap (display, handle, None);

    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, handle, &root, &parent, &children, &count) == 0)
        return;

    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes;

        if (area.isEmpty() || XGetWindowAttributes (display, children[i], &attributes) == 0)
            exposeTree (display, children[i], area, colour, false);
        else if (const auto inChild = area.translated (-attributes.x, -attributes.y).getIntersection ({ attributes.width, attributes.height });
                 ! inChild.isEmpty())
            exposeTree (display, children[i], inChild, colour, false);
    }

    if (children != nullptr)
        XFree (children);
}

bool holdsColour (const juce::Image& image, juce::Colour colour)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).withAlpha (1.0f) == colour)
                return true;

    return false;
}
} // namespace

juce::Image EditorWindow::grabWholePaint (std::optional<juce::Rectangle<int>> area)
{
    if (area.has_value())
        return exposeAndGrab (*area);

    // The content may still ask for a paint of a part after the exposure (a timer's first
    // repaint of a panel, late on a loaded machine), which draws over that part in a piece of
    // its own: it is exposed whole again until two of its whole paints in a row agree.
    auto image = exposeAndGrab ({});

    for (int round = 0; round < 20; ++round)
    {
        auto next = exposeAndGrab ({});

        if (samePixels (image, next))
            return next;

        image = next;
    }

    return image;
}

juce::Image EditorWindow::exposeAndGrab (juce::Rectangle<int> area)
{
    const auto handle = windowOf (window);
    auto* display = redirection != nullptr ? redirection : XOpenDisplay (nullptr);

    // The exposed part is cleared to a colour the interface does not show, full red and blue,
    // so a picture holds it until the part is painted again.
    const auto sentinel = juce::Colour (0xffff00ff);
    bool exposed = false;

    if (handle != 0 && display != nullptr)
    {
        const ErrorTrap trap;
        XWindowAttributes attributes;

        if (XGetWindowAttributes (display, handle, &attributes) != 0 && attributes.visual->c_class == TrueColor)
        {
            const auto colour = attributes.visual->red_mask | attributes.visual->blue_mask;

            exposeTree (display, handle, area.isEmpty() ? area : window.getLocalArea (&content, area), colour, redirection != nullptr);
            XSync (display, False);
            exposed = trap.count() == 0;
        }
    }

    if (display != nullptr && display != redirection)
        XCloseDisplay (display);

    auto image = grabContent();
    const auto giveUpAt = juce::Time::getMillisecondCounter() + 30000;

    while (exposed && holdsColour (image, sentinel) && juce::Time::getMillisecondCounter() < giveUpAt)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        image = grabContent();
    }

    return image;
}

juce::Image EditorWindow::grabRedirected (juce::Rectangle<int> area)
{
    const auto handle = windowOf (window);

    if (handle == 0)
        return {};

    auto* display = redirection;
    const ErrorTrap trap;
    XWindowAttributes attributes;

    // The window's picture exists while it is mapped; a new one is made each time it is
    // mapped or resized, so it is named again for each picture.
    if (XGetWindowAttributes (display, handle, &attributes) == 0 || attributes.map_state != IsViewable)
        return {};

    area = area.getIntersection ({ attributes.width, attributes.height });

    if (area.isEmpty())
        return {};

    const auto pixmap = XCompositeNameWindowPixmap (display, handle);
    XSync (display, False);
    juce::Image image;

    if (trap.count() == 0)
    {
        // The pixmap holds the border too, around the window.
        const auto border = attributes.border_width;

        if (auto* pixels = XGetImage (display, pixmap, area.getX() + border, area.getY() + border, (unsigned int) area.getWidth(),
                                      (unsigned int) area.getHeight(), AllPlanes, ZPixmap))
        {
            image = toImage (*pixels, attributes.visual->red_mask, attributes.visual->green_mask, attributes.visual->blue_mask);
            XDestroyImage (pixels);
        }
    }

    XFreePixmap (display, pixmap);
    XSync (display, False);
    return trap.count() == 0 ? image : juce::Image();
}

} // namespace quor::host
