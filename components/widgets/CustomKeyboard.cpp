/*
 * Extends JUCE's MIDI keyboard with replaceable looks, per-key images, octave labels, a toggle
 * mode and a mouse callback. Key states live in the controller's keyboard state: mouse presses
 * change it, and drawing reads it back. A key is drawn from its image when custom graphics are on,
 * otherwise by the look-and-feel. The keyboard is buffered to an image, so a changed key can
 * repaint a small area, which paint() hands to paintKeysWithin() when the look allows it; a full
 * repaint goes through the framework.
 */
#include "CustomKeyboard.h"

#include <cmath>
#include <utility>

#include "components/look_and_feel/FrameworkFonts.h"
#include "core/main_controller/MainController.h"
#include "components/look_and_feel/AlertWindowLookAndFeel.h"
#include "expansions/ExpansionHandler.h"
#include "expansions/FullInstrumentExpansion.h"
#include "scripting/graphics/LoadedImageList.h"

namespace quor
{

// The search starts at the parent, so a host passed in is not matched itself. It ends at the
// nearest host, whatever that host's getKeyboard() returns; a null component gives null.
KeyboardBase* ComponentWithKeyboard::findKeyboard (juce::Component* c)
{
    for (auto* p = c != nullptr ? c->getParentComponent() : nullptr; p != nullptr; p = p->getParentComponent())
        if (auto* host = dynamic_cast<ComponentWithKeyboard*> (p))
            return host->getKeyboard();

    return nullptr;
}

//==============================================================================
CustomKeyboard::CustomKeyboard (MainController* controller)
    : juce::MidiKeyboardComponent (controller->getKeyboardState(), horizontalKeyboard),
      mc (controller),
      state (controller->getKeyboardState())
{
    state.addChangeListener (this);
    setColour (whiteNoteColourId, juce::Colours::black);

    // The controller's alert look (a scripted look when a global one is set) when it draws
    // keyboards, else the keyboard's own.
    ownedLookAndFeel = AlertWindowLookAndFeel::createForController (mc);

    // Without that interface getKeyboardLookAndFeel() returns null and keys without images would
    // stay blank, hence the fallback.
    if (dynamic_cast<CustomKeyboardLookAndFeelBase*> (ownedLookAndFeel.get()) == nullptr)
        ownedLookAndFeel = std::make_unique<CustomKeyboardLookAndFeel>();

    setLookAndFeel (ownedLookAndFeel.get());

    setOpaque (true);
    juce::MidiKeyboardComponent::setKeyWidth (14.0f);
    setScrollButtonsVisible (false);
    setAvailableRange (9, 127);
    setKeyPressBaseOctave (5);
    // One slot for each mouse or touch source, -1 meaning no key.
    overNotes.insertMultiple (0, -1, 32);
    restartDrawingCache();
}

CustomKeyboard::~CustomKeyboard()
{
    // The state belongs to the controller, so a listener left registered could be called after the
    // keyboard is gone.
    state.removeChangeListener (this);
    mouseCallback = nullptr;
    // JUCE needs a look-and-feel to be detached before it is deleted, so these two lines keep this
    // order.
    setLookAndFeel (nullptr);
    ownedLookAndFeel = nullptr;
    upImages.clear();
    downImages.clear();
}

void CustomKeyboard::restartDrawingCache()
{
    // Turning buffering on while it is already on keeps the old image; switching it off first
    // drops it. JUCE picks the image's pixel format, with or without alpha, from isOpaque() when
    // it creates it, so a change of opacity needs a new one.
    setBufferedToImage (false);
    setBufferedToImage (true);
}

void CustomKeyboard::colourChanged()
{
    // The framework's keyboard sets its opacity from the white-key colour and repaints.
    juce::MidiKeyboardComponent::colourChanged();
    restartDrawingCache();
}

void CustomKeyboard::setShowOctaveNumber (bool shouldShow)
{
    if (std::exchange (showOctaveNumber, shouldShow) != shouldShow)
        repaint();
}

// The framework's full paint asks for keys whether or not they touch the clip, so the others are
// skipped here. That works only for a look that promises to stay inside the key's area; with
// another look, a key off the clip might still draw into it.
bool CustomKeyboard::keyNeedsDrawing (juce::Graphics& g, juce::Rectangle<float> area) const
{
    auto* laf = getKeyboardLookAndFeel();
    return laf == nullptr || ! laf->keepsKeysInsideTheirArea() || g.clipRegionIntersects (area.getSmallestIntegerContainer());
}

CustomKeyboardLookAndFeelBase* CustomKeyboard::getKeyboardLookAndFeel() const
{
    return dynamic_cast<CustomKeyboardLookAndFeelBase*> (&getLookAndFeel());
}

void CustomKeyboard::setLowestKeyToDisplay (int lowestKey)
{
    setLowestVisibleKey (juce::jlimit (juce::MidiKeyboardComponent::getRangeStart(), juce::MidiKeyboardComponent::getRangeEnd(),
                                       lowestKey));
}

void CustomKeyboard::setRange (int low, int high)
{
    // setRange (0, 128) stores 128 as highKey but shows notes up to 127, the last MIDI note.
    // setRange (60, 20) stores both values and shows key 60 alone.
    lowKey = juce::jlimit (0, 100, low);
    highKey = juce::jlimit (10, 128, high);

    // A low key above the high key (both inside their own limits) shows the one key range.
    const int first = juce::jmin (lowKey, 127);
    const int last = juce::jmax (first, juce::jmin (highKey, 127));

    if (first == juce::MidiKeyboardComponent::getRangeStart() && last == juce::MidiKeyboardComponent::getRangeEnd())
        return;

    setAvailableRange (first, last);
}

void CustomKeyboard::setKeyWidth (float width)
{
    // jlimit() lets NaN through, since comparisons with it are false, so it has to be caught
    // first. An infinite width is ignored too, not clamped.
    if (! std::isfinite (width))
        return;

    // JUCE lays a key out in whole pixels: below 1 there is no keyboard, above 1000 no key fits.
    width = juce::jlimit (1.0f, 1000.0f, width);

    if (width != getKeyWidth())
        juce::MidiKeyboardComponent::setKeyWidth (width);
}

void CustomKeyboard::setBlackNoteLengthProportion (float ratio)
{
    if (! std::isfinite (ratio))
        return;

    ratio = juce::jlimit (0.0f, 1.0f, ratio);

    if (ratio != juce::MidiKeyboardComponent::getBlackNoteLengthProportion())
    {
        juce::MidiKeyboardComponent::setBlackNoteLengthProportion (ratio);
        resized();
    }
}

void CustomKeyboard::setMidiChannel (int channel)
{
    // JUCE's keyboard releases the keys its mouse holds on the old channel first.
    const int clamped = juce::jlimit (1, 16, channel);

    if (clamped != juce::MidiKeyboardComponent::getMidiChannel())
    {
        juce::MidiKeyboardComponent::setMidiChannel (clamped);
        forgetMouseOver();
    }
}

void CustomKeyboard::setUseVectorGraphics (bool, bool useFlatStyle)
{
    if (auto* laf = getKeyboardLookAndFeel())
    {
        laf->useFlatStyle = useFlatStyle;

        if (useFlatStyle)
            setColour (whiteNoteColourId, juce::Colours::transparentBlack);
    }

    // setColour() above reaches colourChanged(), where the framework sets the opacity from the
    // colour, so this call comes after it to have the last word. The cache follows, since its
    // image depends on the opacity.
    setOpaque (! useFlatStyle);
    restartDrawingCache();
}

bool CustomKeyboard::isUsingFlatStyle() const
{
    auto* laf = getKeyboardLookAndFeel();
    return laf != nullptr && laf->useFlatStyle;
}

void CustomKeyboard::setUseCustomGraphics (bool shouldUseCustomGraphics)
{
    useCustomGraphics = shouldUseCustomGraphics;

    if (! useCustomGraphics)
        return;

    juce::String root = "{PROJECT_FOLDER}";

    if (auto* handler = ExpansionHandler::getFrom (mc); handler != nullptr && FullInstrumentExpansion::isEnabled (mc))
        if (auto* e = handler->getCurrentExpansion())
            root = e->getWildcard();

    // The first missing image ends the loading and turns image drawing off.
    auto loadInto = [this, &root] (juce::Array<ImagePool::ManagedPtr>& images, const juce::String& kind, int i)
    {
        // For i = 3 and "up_" in the project this asks for {PROJECT_FOLDER}keyboard/up_3.png.
        auto image = LoadedImageList::loadPooledImage (mc, root + "keyboard/" + kind + juce::String (i) + ".png");

        if (image.getData() == nullptr || ! image.getData()->isValid())
        {
            useCustomGraphics = false;
            return false;
        }

        // A second call replaces the images slot by slot, so the arrays stay at 12 entries at most
        // and index i always belongs to pitch class i.
        if (i < images.size())
            images.set (i, image);
        else
            images.add (image);

        return true;
    };

    for (int i = 0; i < 12; ++i)
        if (! loadInto (upImages, "up_", i) || ! loadInto (downImages, "down_", i))
            break;

    repaint();
}

juce::String CustomKeyboard::getOctaveLabel (int midiNoteNumber)
{
    // The 3 is the octave of middle C: note 60 gives C3, 61 gives C#3 and 0 gives C-2.
    return juce::MidiMessage::getMidiNoteName (midiNoteNumber, true, true, 3);
}

void CustomKeyboard::paint (juce::Graphics& g)
{
    auto* laf = getKeyboardLookAndFeel();

    // Only part of the keyboard to draw (a key that changed): its keys alone.
    if (! g.getClipBounds().contains (getLocalBounds()) && getOrientation() == horizontalKeyboard && laf != nullptr
        && laf->keepsKeysInsideTheirArea())
    {
        // Horizontal only, because paintKeysWithin() lays its shadow and separator along the top
        // and bottom edges.
        paintKeysWithin (g);
        return;
    }

    if (! useCustomGraphics && laf != nullptr)
        laf->drawKeyboardBackground (g, this, getWidth(), getHeight());

    juce::MidiKeyboardComponent::paint (g);
}

void CustomKeyboard::paintKeysWithin (juce::Graphics& g)
{
    if (! useCustomGraphics)
        if (auto* laf = getKeyboardLookAndFeel())
            laf->drawKeyboardBackground (g, this, getWidth(), getHeight());

    // The framework keyboard's background of a horizontal keyboard: the white-key colour,
    // a 5-pixel shadow at the top and the separator line at the bottom, as wide as the keys.
    g.fillAll (findColour (whiteNoteColourId));
    const auto keyboardWidth = getRectangleForKey (juce::MidiKeyboardComponent::getRangeEnd()).getRight();

    if (const auto shadow = findColour (shadowColourId); ! shadow.isTransparent())
    {
        g.setGradientFill ({ shadow, juce::Point<float>(), shadow.withAlpha (0.0f), juce::Point<float> (0.0f, 5.0f), false });
        g.fillRect (0.0f, 0.0f, keyboardWidth, 5.0f);
    }

    if (const auto line = findColour (keySeparatorLineColourId); ! line.isTransparent())
    {
        g.setColour (line);
        g.fillRect (0.0f, (float) getHeight() - 1.0f, keyboardWidth, 1.0f);
    }

    // The keys in the framework's order (per octave the white keys, then the black ones),
    // with the states it passes, skipping the keys outside the area.
    static constexpr int whiteKeys[] = { 0, 2, 4, 5, 7, 9, 11 };
    // Black keys overlap the white ones, so they come later. When a C is pressed, the area to
    // repaint also touches C#, which is drawn again on top of it.
    static constexpr int blackKeys[] = { 1, 3, 6, 8, 10 };
    const auto lineColour = findColour (keySeparatorLineColourId);
    const auto textColour = findColour (textLabelColourId);
    const auto blackColour = findColour (blackNoteColourId);
    const int channels = getMidiChannelsToDisplay();
    const int first = juce::MidiKeyboardComponent::getRangeStart();
    const int last = juce::MidiKeyboardComponent::getRangeEnd();

    // The last octave starts at 120 and would reach key 131; the test against the range end, at
    // most 127, cuts it off.
    for (int octave = 0; octave < 128; octave += 12)
    {
        for (int n : whiteKeys)
            if (const int key = octave + n; first <= key && key <= last)
                if (const auto area = getRectangleForKey (key); g.clipRegionIntersects (area.getSmallestIntegerContainer()))
                    drawWhiteNote (key, g, area, state.isNoteOnForChannels (channels, key), isMouseOverKey (key), lineColour,
                                   textColour);

        for (int n : blackKeys)
            if (const int key = octave + n; first <= key && key <= last)
                if (const auto area = getRectangleForKey (key); g.clipRegionIntersects (area.getSmallestIntegerContainer()))
                    drawBlackNote (key, g, area, state.isNoteOnForChannels (channels, key), isMouseOverKey (key), blackColour);
    }
}

void CustomKeyboard::followMouseOver (const juce::MouseEvent& e)
{
    const int source = e.source.getIndex();

    // The event may come from another component, so its position is converted first. A point off
    // the keys stores -1, and a source index beyond the 32 slots is ignored.
    if (juce::isPositiveAndBelow (source, overNotes.size()))
        overNotes.set (source, getNoteAndVelocityAtPosition (e.getEventRelativeTo (this).position).note);
}

void CustomKeyboard::forgetMouseOver()
{
    overNotes.fill (-1);
}

void CustomKeyboard::mouseMove (const juce::MouseEvent& e)
{
    juce::MidiKeyboardComponent::mouseMove (e);
    followMouseOver (e);
}

void CustomKeyboard::mouseEnter (const juce::MouseEvent& e)
{
    juce::MidiKeyboardComponent::mouseEnter (e);
    followMouseOver (e);
}

void CustomKeyboard::mouseExit (const juce::MouseEvent& e)
{
    juce::MidiKeyboardComponent::mouseExit (e);
    followMouseOver (e);
}

void CustomKeyboard::focusLost (FocusChangeType cause)
{
    juce::MidiKeyboardComponent::focusLost (cause);
    forgetMouseOver();
}

bool CustomKeyboard::drawKeyImage (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown)
{
    if (! useCustomGraphics)
        return false;

    const auto& images = isDown ? downImages : upImages;
    // Note 61 gives index 1, so every C sharp uses up_1 or down_1.
    const int index = midiNoteNumber % 12;

    if (auto* image = juce::isPositiveAndBelow (index, images.size()) ? images.getReference (index).getData() : nullptr;
        image != nullptr && image->isValid())
    {
        const auto r = area.toNearestInt();
        // drawImage() uses the context's current opacity, which an earlier colour may have
        // lowered.
        g.setOpacity (1.0f);
        g.drawImage (*image, r.getX(), r.getY(), r.getWidth(), r.getHeight(), 0, 0, image->getWidth(), image->getHeight());
    }

    // With custom graphics on, the key counts as drawn even when its image is not available, so no
    // look-drawn key is mixed in.
    return true;
}

void CustomKeyboard::drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                    bool isOver, juce::Colour lineColour, juce::Colour textColour)
{
    if (! keyNeedsDrawing (g, area))
        return;

    const auto r = area.toNearestInt();

    if (! drawKeyImage (midiNoteNumber, g, area, isDown))
        if (auto* laf = getKeyboardLookAndFeel())
            laf->drawWhiteNote (&state, this, midiNoteNumber, g, r.getX(), r.getY(), r.getWidth(), r.getHeight(), isDown,
                                isOver, lineColour, textColour);

    // Labels go on each C, over image or drawn key alike. A key 80 pixels high gets its text
    // between 60 and 80, and a key width of 14 gives a font size of about 9.3.
    if (showOctaveNumber && midiNoteNumber % 12 == 0)
    {
        g.setFont (FrameworkFonts::getLatoBold (getKeyWidth() / 1.5f));
        g.setColour (juce::Colour (0xff555555));
        g.drawText (getOctaveLabel (midiNoteNumber), r.getX(), (3 * r.getHeight()) / 4, r.getWidth(), r.getHeight() / 4,
                    juce::Justification::centred, true);
    }
}

void CustomKeyboard::drawBlackNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                    bool isOver, juce::Colour noteFillColour)
{
    // The order matters: drawKeyImage() draws as a side effect, so the clip test has to come
    // first. True from it means the look has nothing left to do.
    if (! keyNeedsDrawing (g, area) || drawKeyImage (midiNoteNumber, g, area, isDown))
        return;

    if (auto* laf = getKeyboardLookAndFeel())
    {
        const auto r = area.toNearestInt();
        laf->drawBlackNote (&state, this, midiNoteNumber, g, r.getX(), r.getY(), r.getWidth(), r.getHeight(), isDown, isOver,
                            noteFillColour);
    }
}

void CustomKeyboard::mouseDown (const juce::MouseEvent& e)
{
    // True from the callback means it has taken the press, and neither the framework nor the
    // toggle mode sees it.
    if (mouseCallback && mouseCallback (e, true))
        return;

    if (! toggleMode)
    {
        // The framework follows the key under the mouse only for a press on a key.
        juce::MidiKeyboardComponent::mouseDown (e);

        if (getNoteAndVelocityAtPosition (e.position).note >= 0)
            followMouseOver (e);

        return;
    }

    const int note = getNoteAndVelocityAtPosition (e.position.roundToInt().toFloat()).note;

    if (! juce::isPositiveAndBelow (note, 128))
        return;

    const int channel = juce::MidiKeyboardComponent::getMidiChannel();

    // The first press on key 60 switches it on and the next one off. Releases and drags do nothing
    // in toggle mode, so the note holds in between.
    if (state.isNoteOnForChannels (getMidiChannelsToDisplay(), note))
        state.noteOff (channel, note, 1.0f);
    else
        state.noteOn (channel, note, 1.0f);
}

void CustomKeyboard::mouseDrag (const juce::MouseEvent& e)
{
    if (! toggleMode)
    {
        juce::MidiKeyboardComponent::mouseDrag (e);

        if (getNoteAndVelocityAtPosition (e.position).note >= 0)
            followMouseOver (e);
    }
}

void CustomKeyboard::mouseUp (const juce::MouseEvent& e)
{
    if (mouseCallback && mouseCallback (e, false))
        return;

    if (! toggleMode)
    {
        juce::MidiKeyboardComponent::mouseUp (e);
        // Unlike a press, a release updates the hovered key even off the keys, where it stores -1.
        followMouseOver (e);
    }
}

} // namespace quor
