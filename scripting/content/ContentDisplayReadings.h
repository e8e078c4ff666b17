#pragma once

#include "tools/events/MessageThreadRequest.h"

#include <atomic>

#include <juce_graphics/juce_graphics.h>

namespace quor
{

/** How often this process has read the displays for Content.getScreenBounds. A reading
    starts the window system's desktop where none exists (on Linux it asks the desktop's
    settings through a child process), so only the process's first content reads ahead of a
    script's ask; each ask on the message thread reads, and an ask on another thread gets the
    last reading and has the message thread read again. */
int getNumContentDisplayReadings() noexcept;

/** The main display's bounds for scripts. Only the message thread reads the displays; another
    thread gets the bounds last read there and asks the message thread for a fresh reading (a
    script thread that waited for the message thread could hang a host that waits for the
    script thread). Zero without a display.

    Thread contract: get() from any thread but the audio thread; refresh() on the message
    thread. The lock guards the last reading; the request keeps at most one ask waiting and
    asks again once a message was refused or dropped. The process keeps one for its scripts;
    tests make their own with a poster of their own. */
class ContentScreenBounds
{
public:
    explicit ContentScreenBounds (MessageThreadRequest::Poster poster = &juce::MessageManager::callAsync)
        : request ([this] { refresh(); }, std::move (poster))
    {
    }

    /** Reads the displays once in the process, ahead of a script's first ask; later asks
        refresh the reading themselves. */
    void readAhead();

    /** The total or the user area of the last reading (read now on the message thread). */
    juce::Rectangle<int> get (bool total);

    /** The message thread: reads the main display now. */
    void refresh();

    int getNumReadings() const noexcept { return numReadings.load(); }
    bool isReadingRequested() const noexcept { return request.isPending(); }

private:
    juce::SpinLock lock;
    juce::Rectangle<int> totalArea, userArea;
    std::atomic<int> numReadings { 0 };
    MessageThreadRequest request;
};

/** What lies under the main mouse source, for scripts: the component ID of the widget (every
    widget carries its script component's name as its ID) and its tooltip (empty for a touch
    source or a widget that is no tooltip client). Only the message thread looks at the
    widgets, which it may delete at any time; another thread gets what was read there last and
    asks for a fresh reading, as ContentScreenBounds does, under the same thread contract. */
class ContentUnderMouse
{
public:
    struct Reading
    {
        juce::String componentId, tooltip;
    };

    explicit ContentUnderMouse (MessageThreadRequest::Poster poster = &juce::MessageManager::callAsync)
        : request ([this] { refresh(); }, std::move (poster))
    {
    }

    Reading get();

    /** The message thread: looks under the mouse now. */
    void refresh();

    bool isReadingRequested() const noexcept { return request.isPending(); }

private:
    juce::SpinLock lock;
    Reading last;
    MessageThreadRequest request;
};

} // namespace quor
