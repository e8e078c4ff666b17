#include "CustomKeyboard.h"

#include <cmath>

#include "components/look_and_feel/FrameworkFonts.h"
#include "core/main_controller/MainController.h"
#include "components/look_and_feel/AlertWindowLookAndFeel.h"
#include "expansions/ExpansionHandler.h"
#include "expansions/FullInstrumentExpansion.h"
#include "scripting/graphics/LoadedImageList.h"

namespace quor
{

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

    if (dynamic_cast<CustomKeyboardLookAndFeelBase*> (ownedLookAndFeel.get()) == nullptr)
        ownedLookAndFeel = std::make_unique<CustomKeyboardLookAndFeel>();

    setLookAndFeel (ownedLookAndFeel.get());

    setOpaque (true);
    juce::MidiKeyboardComponent::setKeyWidth (14.0f);
    setScrollButtonsVisible (false);
    setAvailableRange (9, 127);
    setKeyPressBaseOctave (5);
}

CustomKeyboard::~CustomKeyboard()
{
    state.removeChangeListener (this);
    mouseCallback = nullptr;
    setLookAndFeel (nullptr);
    ownedLookAndFeel = nullptr;
    upImages.clear();
    downImages.clear();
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
        juce::MidiKeyboardComponent::setMidiChannel (clamped);
}

void CustomKeyboard::setUseVectorGraphics (bool, bool useFlatStyle)
{
    if (auto* laf = getKeyboardLookAndFeel())
    {
        laf->useFlatStyle = useFlatStyle;

        if (useFlatStyle)
            setColour (whiteNoteColourId, juce::Colours::transparentBlack);
    }

    setOpaque (! useFlatStyle);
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
        auto image = LoadedImageList::loadPooledImage (mc, root + "keyboard/" + kind + juce::String (i) + ".png");

        if (image.getData() == nullptr || ! image.getData()->isValid())
        {
            useCustomGraphics = false;
            return false;
        }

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
    return juce::MidiMessage::getMidiNoteName (midiNoteNumber, true, true, 3);
}

void CustomKeyboard::paint (juce::Graphics& g)
{
    if (! useCustomGraphics)
        if (auto* laf = getKeyboardLookAndFeel())
            laf->drawKeyboardBackground (g, this, getWidth(), getHeight());

    juce::MidiKeyboardComponent::paint (g);
}

bool CustomKeyboard::drawKeyImage (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown)
{
    if (! useCustomGraphics)
        return false;

    const auto& images = isDown ? downImages : upImages;
    const int index = midiNoteNumber % 12;

    if (auto* image = juce::isPositiveAndBelow (index, images.size()) ? images.getReference (index).getData() : nullptr;
        image != nullptr && image->isValid())
    {
        const auto r = area.toNearestInt();
        g.setOpacity (1.0f);
        g.drawImage (*image, r.getX(), r.getY(), r.getWidth(), r.getHeight(), 0, 0, image->getWidth(), image->getHeight());
    }

    return true;
}

void CustomKeyboard::drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                    bool isOver, juce::Colour lineColour, juce::Colour textColour)
{
    const auto r = area.toNearestInt();

    if (! drawKeyImage (midiNoteNumber, g, area, isDown))
        if (auto* laf = getKeyboardLookAndFeel())
            laf->drawWhiteNote (&state, this, midiNoteNumber, g, r.getX(), r.getY(), r.getWidth(), r.getHeight(), isDown,
                                isOver, lineColour, textColour);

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
    if (drawKeyImage (midiNoteNumber, g, area, isDown))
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
    if (mouseCallback && mouseCallback (e, true))
        return;

    if (! toggleMode)
    {
        juce::MidiKeyboardComponent::mouseDown (e);
        return;
    }

    const int note = getNoteAndVelocityAtPosition (e.position.roundToInt().toFloat()).note;

    if (! juce::isPositiveAndBelow (note, 128))
        return;

    const int channel = juce::MidiKeyboardComponent::getMidiChannel();

    if (state.isNoteOnForChannels (getMidiChannelsToDisplay(), note))
        state.noteOff (channel, note, 1.0f);
    else
        state.noteOn (channel, note, 1.0f);
}

void CustomKeyboard::mouseDrag (const juce::MouseEvent& e)
{
    if (! toggleMode)
        juce::MidiKeyboardComponent::mouseDrag (e);
}

void CustomKeyboard::mouseUp (const juce::MouseEvent& e)
{
    if (mouseCallback && mouseCallback (e, false))
        return;

    if (! toggleMode)
        juce::MidiKeyboardComponent::mouseUp (e);
}

} // namespace quor
