#pragma once

#include "compression/pools/PoolCollection.h"
#include "components/widgets/KeyboardBase.h"
#include "components/look_and_feel/CustomKeyboardLookAndFeel.h"
#include "tools/events/SafeChangeBroadcaster.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>

namespace quor
{

class MainController;
class CustomKeyboardState;

/** The framework's on-screen MIDI keyboard, bound to the main controller's keyboard state:
    mouse presses play note-ons and note-offs on the keyboard's channel (1 .. 16), which the
    next engine block takes into its MIDI buffer, and notes held in the state light up.

    It adds a stored key range (low 0 .. 100, high 10 .. 128; keys 0 .. 127 show), octave
    labels on the C keys (note 60 reads "C3"), a toggle mode in which a click latches a note
    and a second click on it releases it, 24 key images from the image pool
    ("{PROJECT_FOLDER}keyboard/up_<n>.png" and "down_<n>.png", n = note mod 12; the first one
    that is missing turns image drawing off), and drawing through a
    CustomKeyboardLookAndFeelBase: the controller's alert look when it is one (a scripted
    look), else its own CustomKeyboardLookAndFeel.

    Drawing is kept in the component's image cache: a repaint of the window blits the
    cached keys, and only the keys the framework marks as changed (a note turning on or off,
    the key under the mouse) are drawn again into it, each key alone when the look keeps
    keys inside their areas. For that the keyboard follows which key is under each mouse
    source as the framework's keyboard does. Everything that changes the look calls
    repaint; a change of opacity starts a new cache.

    Thread contract: message thread only; the keyboard state it writes is read by the audio
    thread through the state's lock-free pending queue, and its change messages reach the
    keyboard through the pooled updater.
*/
class CustomKeyboard : public juce::MidiKeyboardComponent,
                       public SafeChangeListener,
                       public KeyboardBase
{
public:
    explicit CustomKeyboard (MainController* mc);
    ~CustomKeyboard() override;

    // KeyboardBase
    bool isMPEKeyboard() const override { return false; }
    void setLowestKeyToDisplay (int lowestKey) override;
    float getKeyWidth() const override { return juce::MidiKeyboardComponent::getKeyWidth(); }
    bool isShowingOctaveNumbers() const override { return showOctaveNumber; }
    int getRangeStart() const override { return lowKey; }
    int getRangeEnd() const override { return highKey; }
    bool isUsingCustomGraphics() const override { return useCustomGraphics; }
    double getBlackNoteLengthProportion() const override { return juce::MidiKeyboardComponent::getBlackNoteLengthProportion(); }
    bool isToggleModeEnabled() const override { return toggleMode; }
    int getMidiChannel() const override { return juce::MidiKeyboardComponent::getMidiChannel(); }
    void setUseCustomGraphics (bool shouldUseCustomGraphics) override;
    void setRange (int lowKey, int highKey) override;
    void setKeyWidth (float width) override;
    void setShowOctaveNumber (bool shouldShow) override;
    void setBlackNoteLengthProportion (float ratio) override;
    void setEnableToggleMode (bool shouldBeEnabled) override { toggleMode = shouldBeEnabled; }
    void setMidiChannel (int channel) override;
    void setUseVectorGraphics (bool useVectorGraphics, bool useFlatStyle) override;
    bool isUsingVectorGraphics() const override { return true; }
    bool isUsingFlatStyle() const override;

    /** Called first by mouseDown (down true) and mouseUp (false); true swallows the event. */
    std::function<bool (const juce::MouseEvent&, bool isDown)> mouseCallback;

    /** The images loaded so far (index = note mod 12). */
    int getNumUpImages() const noexcept { return upImages.size(); }
    int getNumDownImages() const noexcept { return downImages.size(); }

    /** The look it draws through, null when its look is no keyboard look. */
    CustomKeyboardLookAndFeelBase* getKeyboardLookAndFeel() const;

    /** The label of a C key: the note name with its octave, middle C (60) as "C3". */
    static juce::String getOctaveLabel (int midiNoteNumber);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void focusLost (FocusChangeType cause) override;

    /** True when a mouse source is over the key (as the framework's keyboard draws it). */
    bool isMouseOverKey (int midiNoteNumber) const { return overNotes.contains (midiNoteNumber); }

    void drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour noteFillColour) override;

    void changeListenerCallback (SafeChangeBroadcaster*) override { repaint(); }
    void colourChanged() override;

    /** True while the keyboard draws into its image cache. */
    bool isDrawingCached() const { return getCachedComponentImage() != nullptr; }

private:
    /** Draws the key's image; false when custom graphics are off. */
    bool drawKeyImage (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown);

    /** A new image cache of the current opacity (the old one may hold the other pixel format). */
    void restartDrawingCache();

    /** False when the key lies outside the area being drawn and its look keeps each key
        inside its own area, so skipping it changes no pixel. */
    bool keyNeedsDrawing (juce::Graphics& g, juce::Rectangle<float> area) const;

    /** The framework keyboard's drawing for an area to repaint, drawing only the keys in it. */
    void paintKeysWithin (juce::Graphics& g);

    /** The key under the event's mouse source, as the framework's keyboard records it after
        handling the event. */
    void followMouseOver (const juce::MouseEvent& e);
    void forgetMouseOver();

    MainController* mc;
    CustomKeyboardState& state;
    std::unique_ptr<juce::LookAndFeel> ownedLookAndFeel;
    juce::Array<ImagePool::ManagedPtr> upImages, downImages;
    juce::Array<int> overNotes; // per mouse source, -1 for none

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomKeyboard)
};

} // namespace quor
