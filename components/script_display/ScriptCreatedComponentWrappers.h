#pragma once

#include "components/script_display/ScriptCreatedComponentWrapper.h"
#include "components/look_and_feel/PopupLookAndFeel.h"
#include "components/widgets/BorderPanel.h"
#include "components/widgets/MouseCallbackComponent.h"
#include "components/panels/ScriptContentComponent.h"
#include "scripting/content/ScriptPanel.h"

namespace quor
{

class QuSlider;
class QuToggleButton;
class QuComboBox;
class MultilineLabel;
class ScriptedControlAudioParameter;

/** The wrappers of the script component types (see ScriptCreatedComponentWrapper). Sliders,
    buttons and combo boxes are attribute-bound widgets: a user's change writes the script
    processor's attribute at the component's index, which sets the value and runs the control
    callback, the road host automation takes too. The label carries typed text back itself. */
namespace ScriptCreatedComponentWrappers
{

/** The wrapper the content component builds for the component at that index: by type, and
    an empty widget that only follows position and visibility for types without a wrapper. */
std::unique_ptr<ScriptCreatedComponentWrapper> create (ScriptContentComponent& cc, int index);

/** The script colour conversion of a property value (a bad value is transparent black). */
juce::Colour colourFromProperty (const juce::var& v);

/** "Oxygen"/"Default": the default sans-serif (bold for "Bold"); "Source Code Pro": the
    monospaced face; any other: that system font and style; at the size. */
juce::Font fontFromProperties (const juce::String& name, const juce::String& style, float size);

/** "left", "right", "top", "bottom", "centred", "centredLeft", ... ; anything else is centred. */
juce::Justification justificationFromName (const juce::String& name);

/** A standard cursor by its script name; an unknown name gives the normal cursor. */
juce::MouseCursor mouseCursorFromName (const juce::String& name);

class SliderWrapper : public ScriptCreatedComponentWrapper,
                      public juce::Slider::Listener
{
public:
    SliderWrapper (ScriptContentComponent& cc, int index);
    ~SliderWrapper() override;

    void applyProperty (int propertyIndex, const juce::var& newValue) override;
    void applyAllProperties() override;
    void applyValue (const juce::var& newValue) override;
    juce::Point<int> getValuePopupPosition (juce::Rectangle<int> widgetBounds) const override;
    juce::String getValuePopupText() const override;

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    QuSlider* getSlider() const;

private:
    /** Ends the host gesture of a drag after the widget sent its final value. */
    struct GestureEnder : public juce::AsyncUpdater
    {
        explicit GestureEnder (SliderWrapper& o) : owner (o) {}
        void handleAsyncUpdate() override { owner.endHostGesture(); }
        SliderWrapper& owner;
    };

    void endHostGesture();
    bool hasFilmstrip() const;

    /** Builds the filmstrip skin when the image, strip count or scale changed since the last. */
    void applyFilmstrip();
    void applyStyle();
    void applyRange();
    void applyColours();
    void applySensitivity();
    void applyTooltipValue();

    juce::String appliedFilmstripReference;
    int appliedNumStrips = -1;
    double appliedScaleFactor = 0.0;
    ScriptedControlAudioParameter* gestureParameter = nullptr;
    bool dragInProgress = false;
    GestureEnder gestureEnder { *this };
};

class ButtonWrapper : public ScriptCreatedComponentWrapper
{
public:
    ButtonWrapper (ScriptContentComponent& cc, int index);

    void applyProperty (int propertyIndex, const juce::var& newValue) override;
    void applyAllProperties() override;
    void applyValue (const juce::var& newValue) override;

    QuToggleButton* getButton() const;

private:
    /** With a filmstrip image: a new filmstrip skin of its strips replaces the look. */
    void applyFilmstrip();
};

class ComboBoxWrapper : public ScriptCreatedComponentWrapper
{
public:
    ComboBoxWrapper (ScriptContentComponent& cc, int index);
    ~ComboBoxWrapper() override;

    void applyProperty (int propertyIndex, const juce::var& newValue) override;
    void applyAllProperties() override {}
    void applyValue (const juce::var& newValue) override;

    QuComboBox* getComboBox() const;

private:
    PopupLookAndFeel popupLookAndFeel;
};

class LabelWrapper : public ScriptCreatedComponentWrapper,
                     public juce::Label::Listener
{
public:
    /** While the editor is open with updateEachKey on: sends the typed text every 300 ms
        when it changed. */
    class ValueChecker : public juce::Timer
    {
    public:
        static constexpr int intervalMs = 300;
        ValueChecker (LabelWrapper& owner, juce::TextEditor& editor);
        void timerCallback() override;

    private:
        LabelWrapper& parent;
        juce::String lastText;
        juce::Component::SafePointer<juce::TextEditor> editor;
    };

    LabelWrapper (ScriptContentComponent& cc, int index);
    ~LabelWrapper() override;

    void applyProperty (int propertyIndex, const juce::var& newValue) override;
    void applyAllProperties() override;
    void applyValue (const juce::var& newValue) override;

    void labelTextChanged (juce::Label*) override;
    void editorShown (juce::Label*, juce::TextEditor& editor) override;
    void editorHidden (juce::Label*, juce::TextEditor& editor) override;

    MultilineLabel* getLabel() const;
    bool isCheckingValues() const noexcept { return valueChecker != nullptr; }

    /** An editable label opens its editor and grabs the focus 100 ms later; any other label
        does nothing. From the script call's thread (the widget held weakly). */
    void wantsToGrabFocus() override;

    /** Sets the script label's value and runs its control callback through the processor. */
    void sendText (const juce::String& text);

private:
    void applyFont();
    void applyColours();
    void applyEditability();

    std::unique_ptr<ValueChecker> valueChecker;
    bool updateEachKey = false;
};

/** A script panel shown by a BorderPanel: the draw actions of its paint routine (or a plain
    box of its item colours, text colour as border, border size and radius), its Lottie
    animation instead of both when it has one, its mouse and file-drop events handed to the
    panel's callbacks, its cursor (and the one it passes to the widgets inside it), and
    dragging within its dragging bounds, which moves the panel's x and y. Settings taken at
    set-up only (dragging, file drops, popup flag) change at the next rebuild.

    Child panels: every child panel gets a wrapper of its own (owned here) whose widget lies
    inside this widget, made at set-up and when the panel adds one, gone when it is removed.

    Popups: the panel's popup state reaches applyValue; a modal popup is shown in front of
    the interface's dark overlay (the wrapper is the overlay's popup target), a plain popup
    panel is visible only while shown.

    Message thread only.
*/
class PanelWrapper : public ScriptCreatedComponentWrapper,
                     public MouseCallbackComponent::Listener,
                     public MouseCallbackComponent::RectangleConstrainer::Listener,
                     public ScriptComponent::SubComponentListener,
                     public ScriptPanel::AnimationListener,
                     public ScriptContentComponent::ModalOverlay::PopupTarget
{
public:
    /** A panel of the content, at its index. */
    PanelWrapper (ScriptContentComponent& cc, int index);

    /** A child panel (none of the content's components). */
    PanelWrapper (ScriptContentComponent& cc, ScriptPanel* childPanel);

    ~PanelWrapper() override;

    void applyProperty (int propertyIndex, const juce::var& newValue) override;
    void applyAllProperties() override;

    /** Shows or hides the widget by the panel's popup state (the value itself is not shown). */
    void applyValue (const juce::var& newValue) override;

    void mouseCallback (const juce::var& mouseInformation) override;
    void fileDropCallback (const juce::var& dropInformation) override;

    /** The widget was dragged: the panel's x and y follow (on the script's side). */
    void boundsChanged (const juce::Rectangle<int>& newBounds) override;

    void subComponentAdded (ScriptComponent* child) override;
    void subComponentRemoved (ScriptComponent* child) override;

    void animationChanged() override;
    void paintRoutineChanged() override;

    /** The overlay shows (true) or closes (false) this panel as modal popup. */
    void setShownAsPopup (bool isShown) override;

    BorderPanel* getPanel() const;
    ScriptPanel* getScriptPanel() const;

    int getNumChildWrappers() const noexcept { return childWrappers.size(); }
    PanelWrapper* getChildWrapper (int index) const { return childWrappers[index]; }

    /** A buffered widget caches an image of its own size: `bufferToImage` (read at set-up)
        holds only while the widget fits the interface's size, else the console says why. */
    bool isBufferedToImage() const;

private:
    void setUp();
    void addChildWrapper (ScriptPanel* child);
    void applyValueRange();
    void applyCursor();
    void applyBuffering();

    juce::OwnedArray<PanelWrapper> childWrappers;
    bool wantsBufferedImage = false;
    const bool isChild;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PanelWrapper)
};

/** A script image shown by an ImageComponentWithMouseCallback at its alpha, offset and scale. */
class ImageWrapper : public ScriptCreatedComponentWrapper
{
public:
    /** The smallest scale (image pixels per point) the widget uses. */
    static constexpr double minImageScale = 0.1;

    ImageWrapper (ScriptContentComponent& cc, int index);

    void applyProperty (int propertyIndex, const juce::var& newValue) override;
    void applyAllProperties() override;

    ImageComponentWithMouseCallback* getImageComponent() const;
};

/** For component types without a widget of their own: an empty widget that follows the
    component's position and visibility, so every component index keeps its wrapper. */
class PlaceholderWrapper : public ScriptCreatedComponentWrapper
{
public:
    PlaceholderWrapper (ScriptContentComponent& cc, int index);
    void applyAllProperties() override {}
};

} // namespace ScriptCreatedComponentWrappers
} // namespace quor
