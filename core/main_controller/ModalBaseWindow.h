#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quor
{

/** The plug-in editor cannot open modal windows of the operating system, so dialogs that
    behave modally are shown inside it: the editor is a ModalBaseWindow, a dialog that is a
    QuasiModalComponent is added as its child, centred, with a drop shadow, and optionally over
    a dark backdrop that covers the whole editor. At most one dialog is shown at a time; a new
    one replaces (deletes) the old one and keeps an existing backdrop.

    The window's component is the juce::Component the class is mixed into (found by a dynamic
    cast). Thread contract: message thread only.
*/
class ModalBaseWindow
{
public:
    /** Covers the window while a dialog asks for it: 0xaa161616; follows the window's size
        and keeps the dialog centred; a click closes the dialog when the dialog allows it
        (asynchronously, never inside the mouse event). */
    class DarkBackdrop : public juce::Component,
                         public juce::ComponentMovementWatcher
    {
    public:
        DarkBackdrop (ModalBaseWindow& window, juce::Component& windowComponent, bool closeOnClick);

        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent&) override;

        void componentMovedOrResized (bool wasMoved, bool wasResized) override;
        void componentPeerChanged() override {}
        void componentVisibilityChanged() override {}

    private:
        ModalBaseWindow& owner;
        juce::Component& watched;
        const bool closeOnBackdropClick;
    };

    ModalBaseWindow();
    virtual ~ModalBaseWindow();

    /** Shows the dialog (ownership passes to the window); a shown dialog is deleted first. */
    void setModalComponent (juce::Component* component);

    /** Deletes the backdrop, the shadower and the dialog, in this order. */
    void clearModalComponent();

    juce::Component* getModalComponent() const noexcept { return modalComponent.get(); }
    DarkBackdrop* getBackdrop() const noexcept { return backdrop.get(); }
    bool isShowingModalComponent() const noexcept { return modalComponent != nullptr; }

    /** The component the class is mixed into. */
    juce::Component* getMainComponent();

private:
    std::unique_ptr<DarkBackdrop> backdrop;
    std::unique_ptr<juce::DropShadower> shadower;
    std::unique_ptr<juce::Component> modalComponent;
    juce::DropShadow shadow { juce::Colour (0x80000000), 10, {} };

    JUCE_DECLARE_WEAK_REFERENCEABLE (ModalBaseWindow)
};

/** The mix-in of dialogs that show inside the editor (beside juce::Component). */
class QuasiModalComponent
{
public:
    virtual ~QuasiModalComponent() = default;

    /** Shows this dialog in the nearest modal base window above the given component; nothing
        when there is none (the dialog then stays with whoever created it). */
    void showOnModalBaseWindow (juce::Component* componentInsideWindow);

    /** Closes the dialog: the window deletes it; a dialog on the desktop deletes itself. */
    void closeQuasiModal();

    /** The same two operations under the names the background-thread dialogs use. */
    void setModalBaseWindowComponent (juce::Component* c) { showOnModalBaseWindow (c); }
    void destroy() { closeQuasiModal(); }

    bool closeOnBackdropClick = false;
    bool useDarkBackdrop = false;
    bool isQuasiModal = false;
};

} // namespace quor
