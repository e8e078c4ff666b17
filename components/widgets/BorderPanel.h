#pragma once

#include "scripting/graphics/DrawActions.h"
#include "components/widgets/MouseCallbackComponent.h"
#include "scripting/graphics/RLottieAnimation.h"
#include "tools/events/SafeChangeBroadcaster.h"

#include <juce_opengl/juce_opengl.h>

namespace quor
{

/** The component that shows a script panel. It draws, first match only:
    1. the panel's Lottie animation, when it has a live one (its canvas at the panel's size);
    2. the draw actions its paint routine recorded (usesDrawActions; an opaque panel is
       first filled black), replayed from the panel's DrawActions::Handler;
    3. a plain box: filled with colour1 (a vertical gradient to colour2 when they differ),
       outlined with borderColour at borderSize, corners rounded by borderRadius. The box
       is inset by half the border; a popup panel's box by 12 more pixels on each side, and
       a box with no room left (or a negative inset) draws nothing.
    Mouse, file-drop, popup and drag handling come from MouseCallbackComponent. A popup
    panel shows a 24 x 24 close button at its top-right corner, which asks the enclosing
    script interface to close the popup.

    It listens to its handler: every flush of the paint routine ends, on the message thread,
    in a repaint and a replay of the new list. Message thread only.
*/
class BorderPanel : public MouseCallbackComponent,
                    public SafeChangeListener,
                    public juce::SettableTooltipClient,
                    public juce::Button::Listener,
                    public juce::OpenGLRenderer,
                    public DrawActions::Handler::Listener
{
public:
    /** What encloses script panels (the script interface component): closes the popup of
        the script panel a component shows; false when the component shows none. */
    struct PopupHost
    {
        virtual ~PopupHost() = default;
        virtual bool closePopupOfPanel (juce::Component& panelComponent) = 0;
    };

    explicit BorderPanel (DrawActions::Handler* handler);
    ~BorderPanel() override;

    /** The 48 x 48 close icon (a white cross in a ring on a dark disc), shared by all panels. */
    static juce::Image getCloseIcon();

    void paint (juce::Graphics& g) override;

    /** With a style-sheet look-and-feel and a sheet for this panel under its root: the box for
        the panel's pseudo-class state over the whole panel, then the sheet's "content" text.
        False (nothing drawn) otherwise. */
    bool paintStyleSheetBox (juce::Graphics& g);
    void resized() override;

    void newPaintActionsAvailable (juce::uint64) override { repaint(); }

    /** The compile errors of the shaders the panel draws, over its drawing (the panel's error
        display: its handler keeps the texts). */
    void paintShaderErrors (juce::Graphics& g, const juce::String& errors);
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (SafeChangeBroadcaster*) override {}
    void newOpenGLContextCreated() override {}
    void renderOpenGL() override {}
    void openGLContextClosing() override {}

    juce::ImageButton& getCloseButton() noexcept { return closeButton; }

    juce::Colour colour1 { juce::Colours::white };
    juce::Colour colour2 { juce::Colours::white };
    juce::Colour borderColour { juce::Colours::black };
    /** The panel's animation, held weakly: the panel replaces it on the scripting thread,
        a paint keeps the one it draws alive until it has drawn it. */
    std::weak_ptr<RLottieAnimation> animation;
    float borderRadius = 0.0f;
    float borderSize = 1.0f;
    bool usesDrawActions = false;
    bool isPopupPanel = false;

private:
    juce::ImageButton closeButton;
    juce::WeakReference<DrawActions::Handler> drawHandler;

    JUCE_DECLARE_WEAK_REFERENCEABLE (BorderPanel)
};

} // namespace quor
