/*
 * Builds a State and a Dialog from a JSON description, puts the dialog on the desktop and turns
 * component positions into xdotool pointer and key commands. A test constructs a DialogWindow,
 * calls show() to wait for the native window, then looks components up with find() and acts on
 * them through clickOn() and typeInto(). Log lines and onFinish results collect in members that
 * tests can poll while messages are pumped.
 */
#pragma once

// A multipage dialog in a window of its own on the test's display, with the xdotool helpers the
// dialog input tests drive it with.

#include "components/multipage/MultipageDialog.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/PointerMove.h"
#include "quor_test/ScreenGrab.h"

namespace quor::multipage_input
{
using namespace multipage;

using test::xdotool;

inline juce::StringArray at (juce::Component& c, int x, int y)
{
    return test::pointerTo (c, x, y);
}

inline bool clickOn (juce::Component& c)
{
    // Integer division picks the middle: a 101 by 31 component is hit at (50, 15).
    auto args = at (c, c.getWidth() / 2, c.getHeight() / 2);
    args.addArray ({ "click", "1" });
    return xdotool (args);
}

struct DialogWindow
{
    DialogWindow (const juce::String& sheet, const char* description)
    {
        auto d = juce::JSON::parse (juce::String::fromUTF8 (description));
        auto layout = juce::var (new juce::DynamicObject());
        layout.getDynamicObject()->setProperty ("StyleSheet", sheet);
        d.getDynamicObject()->setProperty ("LayoutData", layout);

        state = new State (d);
        state->eventLogger.addListener (*this, [] (DialogWindow& w, MessageType, juce::String text) { w.log.add (text); }, false);
        // The lambda holds a raw this and the State is reference-counted, so it can outlive this
        // object; the destructor therefore binds an empty callback in its place.
        state->bindCallback ("onFinish", [this] (const juce::var::NativeFunctionArgs& a) {
            finished.add ((bool) a.arguments[0]);
            return juce::var();
        });
        dialog = std::make_unique<Dialog> (d, *state);
        dialog->applyStyleSheet();
        dialog->refreshCurrentPage();
        dialog->setTopLeftPosition (40, 40);
        dialog->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        dialog->setVisible (true);
    }

    ~DialogWindow()
    {
        dialog->removeFromDesktop();
        dialog.reset();
        state->bindCallback ("onFinish", {});
    }

    bool show()
    {
        // Going to 0,0 first makes the second move a real one even if the pointer already rests at
        // 20,20, since --sync waits for movement.
        return test::pumpUntil ([&] { return dialog->isShowing() && dialog->getPeer() != nullptr; }, 30000)
               && xdotool ({ "mousemove", "0", "0" }) && xdotool ({ "mousemove", "--sync", "20", "20" });
    }

    /** Without a window manager the window has the keys once it holds the X focus. */
    bool typeInto (juce::Component& c, const juce::StringArray& keysOrText, bool isText)
    {
        if (! clickOn (c))
            return false;

        // Needs a peer, so show() must have succeeded first.
        const auto window = juce::String ((juce::pointer_sized_uint) dialog->getPeer()->getNativeHandle());
        juce::StringArray args { "windowfocus", "--sync", window };
        args.add (isText ? "type" : "key");
        args.addArray ({ "--delay", "60" });
        args.addArray (keysOrText);
        return xdotool (args);
    }

    template <typename T>
    T* find (const juce::String& id)
    {
        auto* p = dialog->findPageBaseForId (id);
        return dynamic_cast<T*> (p);
    }

    juce::Image grab (juce::Rectangle<int> localArea)
    {
        dialog->repaint();
        return test::grabScreen (localArea + dialog->getScreenPosition());
    }

    State::Ptr state;
    std::unique_ptr<Dialog> dialog;
    juce::StringArray log;
    juce::Array<bool> finished;
    JUCE_DECLARE_WEAK_REFERENCEABLE (DialogWindow)
};

} // namespace quor::multipage_input
