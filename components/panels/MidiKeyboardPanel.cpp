/*
 * Shows an on-screen keyboard inside a floating tile, either a plain one or an MPE one, and
 * restores and saves its options as JSON. Restoring keeps the JSON object and runs applyOptions,
 * which first settles the kind of keyboard and then pushes the options and colours into it. A
 * change of the MPE state arrives through mpeEnabledChanged, which stores a flag and leaves the
 * work to an asynchronous update that applies the kept object again. Saving reads most values back
 * from the live keyboard. The keyboard pointer may be null when there is no main controller, so
 * its users check it first.
 */
#include "MidiKeyboardPanel.h"

#include "components/presets/PresetBrowser.h"
#include "components/widgets/MPEKeyboard.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/automation/MidiControllerAutomationHandler.h"
#include "tools/text/ParserTextCheck.h"

namespace quor
{

namespace
{
// Indexed by property id minus numPropertyIds, so the order here must match the order of the
// panel's ids: a swapped pair would save and restore under each other's name.
const char* const keyboardOptionKeys[] = { "CustomGraphics", "KeyWidth", "LowKey", "HiKey", "BlackKeyRatio",
                                           "DefaultAppearance", "DisplayOctaveNumber", "ToggleMode", "MidiChannel",
                                           "MPEKeyboard", "MPEStartChannel", "MPEEndChannel", "UseVectorGraphics",
                                           "UseFlatStyle" };
} // namespace

MidiKeyboardPanel::MidiKeyboardPanel (FloatingTile* parent) : FloatingTileContent (parent)
{
    setDefaultColour (ColourHolder::bgColour, juce::Colour (0xff646464));
    setDefaultColour (ColourHolder::itemColour1, juce::Colour (0x1affffff));
    setDefaultColour (ColourHolder::itemColour2, juce::Colour (0xffffffff));
    setDefaultColour (ColourHolder::itemColour3, juce::Colour (0xff90ffb1));

    // The panel itself lets clicks through, while its child, the keyboard, still receives them.
    setInterceptsMouseClicks (false, true);

    if (auto* mc = getMainController())
    {
        auto custom = std::make_unique<CustomKeyboard> (mc);
        addAndMakeVisible (*custom);
        custom->setLowestKeyToDisplay (12);
        custom->setUseVectorGraphics (true, false);
        keyboard = std::move (custom);
    }

    // Takes the present state as well as listening, so that the first applyOptions chooses the
    // right keyboard even if no change has been reported yet.
    if (auto* data = getMPEData())
    {
        mpeEnabled = data->isEnabled();
        data->addListener (this);
    }
}

MidiKeyboardPanel::~MidiKeyboardPanel()
{
    // Stops listening before anything is torn down; the pending update is cancelled after that, so
    // a late notification can't queue a new one.
    if (auto* data = getMPEData())
        data->removeListener (this);

    keyboard = nullptr;
    restoredObject = juce::var();
    updater.cancelPendingUpdate();
}

MPEData* MidiKeyboardPanel::getMPEData() const
{
    auto* mc = getMainController();
    return mc != nullptr ? &mc->getMacroManager().getMidiControlAutomationHandler().getMPEData() : nullptr;
}

void MidiKeyboardPanel::mpeEnabledChanged (bool enabled)
{
    // The flag is stored before the update is triggered, so the update reads the new state. No
    // component is touched here.
    mpeEnabled = enabled;
    updater.triggerAsyncUpdate();
}

void MidiKeyboardPanel::Updater::handleAsyncUpdate()
{
    // A replaced keyboard starts without the panel's options, so the whole object is applied
    // again, not just the MPE part. With no restored object only the layout runs.
    if (panel.restoredObject.isObject())
        panel.applyOptions (panel.restoredObject);

    panel.resized();
}

void MidiKeyboardPanel::makeKeyboardOfWantedKind()
{
    auto* mc = getMainController();
    // Both the option and the global MPE state are needed: with "MPEKeyboard" true and MPE off,
    // the plain keyboard is shown until MPE is switched on.
    const bool wantMpe = mpeKeyboardWanted && mpeEnabled.load();

    // Keeps the existing keyboard, and with it its current state, when it is already of the right
    // kind.
    if (mc == nullptr || (keyboard != nullptr && keyboard->isMPEKeyboard() == wantMpe))
        return;

    std::unique_ptr<KeyboardBase> replacement;

    if (wantMpe)
        replacement = std::make_unique<quor::MPEKeyboard> (mc);
    else
        replacement = std::make_unique<CustomKeyboard> (mc);

    keyboard = nullptr;
    keyboard = std::move (replacement);
    // The panel's child list doesn't own the keyboard; the member pointer does.
    addAndMakeVisible (keyboard->asComponent());
}

juce::Identifier MidiKeyboardPanel::getDefaultablePropertyId (int index) const
{
    if (index < (int) numPropertyIds)
        return FloatingTileContent::getDefaultablePropertyId (index);

    // The first id past the base class's maps to entry 0 of the key table; ids past the end give a
    // null identifier.
    if (index < (int) numSpecialPanelIds)
        return keyboardOptionKeys[index - numPropertyIds];

    return {};
}

juce::var MidiKeyboardPanel::getDefaultProperty (int index) const
{
    switch (index)
    {
        case CustomGraphics: return false;
        case KeyWidth: return 14;
        case LowKey: return 9;
        case HiKey: return 127;
        case BlackKeyRatio: return 0.7;
        case DefaultAppearance: return true;
        case DisplayOctaveNumber: return false;
        case ToggleMode: return false;
        case MidiChannel: return 1;
        case MPEKeyboard: return false;
        case MPEStartChannel: return 2;
        case MPEEndChannel: return 16;
        case UseVectorGraphics: return true;
        case UseFlatStyle: return false;
        default: return FloatingTileContent::getDefaultProperty (index);
    }
}

juce::var MidiKeyboardPanel::toDynamicObject() const
{
    auto o = FloatingTileContent::toDynamicObject();

    if (keyboard == nullptr)
        return o;

    auto write = [&] (int index, const juce::var& value) { setDefaultValue (o, index, value, getDefaultProperty (index)); };

    write (KeyWidth, (double) keyboard->getKeyWidth());
    write (DisplayOctaveNumber, keyboard->isShowingOctaveNumbers());
    write (LowKey, keyboard->getRangeStart());
    write (HiKey, keyboard->getRangeEnd());
    write (CustomGraphics, keyboard->isUsingCustomGraphics());
    write (DefaultAppearance, defaultAppearance);
    // The keyboard keeps the ratio as a float: its default reads back as the default.
    const auto ratio = keyboard->getBlackNoteLengthProportion();
    const auto defaultRatio = parser_text::toDouble (getDefaultProperty (BlackKeyRatio));
    // For example, 0.7 held as a float widens to about 0.69999999, which isn't equal to the double
    // 0.7. Comparing both as floats makes them match, and the double is written.
    write (BlackKeyRatio, (float) ratio == (float) defaultRatio ? defaultRatio : ratio);
    write (ToggleMode, keyboard->isToggleModeEnabled());
    write (MidiChannel, keyboard->getMidiChannel());
    write (UseVectorGraphics, keyboard->isUsingVectorGraphics());
    write (UseFlatStyle, keyboard->isUsingFlatStyle());
    // Writes the wish, not the kind now shown, so saving while MPE is off doesn't lose the option.
    write (MPEKeyboard, mpeKeyboardWanted);
    write (MPEStartChannel, mpeStartChannel);
    write (MPEEndChannel, mpeEndChannel);
    return o;
}

int MidiKeyboardPanel::fromDynamicObject (const juce::var& object)
{
    FloatingTileContent::fromDynamicObject (object);
    // Kept for handleAsyncUpdate, which needs it when the MPE state changes later.
    restoredObject = object;
    applyOptions (object);
    return numSpecialPanelIds;
}

void MidiKeyboardPanel::applyOptions (const juce::var& object)
{
    auto flag = [&] (int index) { return (bool) getDefaultValue (object, index); };
    auto integer = [&] (int index) { return PresetBrowser::toLayoutInt (getDefaultValue (object, index), (int) getDefaultProperty (index)); };
    auto number = [&] (int index) { return (float) PresetBrowser::toLayoutDouble (getDefaultValue (object, index), parser_text::toDouble (getDefaultProperty (index))); };

    mpeKeyboardWanted = flag (MPEKeyboard);
    // Must come before the setters below, which would otherwise configure a keyboard about to be
    // replaced.
    makeKeyboardOfWantedKind();

    if (keyboard != nullptr)
    {
        keyboard->setUseCustomGraphics (flag (CustomGraphics));
        keyboard->setRange (integer (LowKey), integer (HiKey));
        keyboard->setKeyWidth (number (KeyWidth));
    }

    defaultAppearance = flag (DefaultAppearance);

    if (keyboard != nullptr)
    {
        keyboard->setShowOctaveNumber (flag (DisplayOctaveNumber));
        keyboard->setBlackNoteLengthProportion (number (BlackKeyRatio));
        keyboard->setEnableToggleMode (flag (ToggleMode));
        keyboard->setMidiChannel (integer (MidiChannel));
        keyboard->setUseVectorGraphics (flag (UseVectorGraphics), flag (UseFlatStyle));
    }

    mpeStartChannel = integer (MPEStartChannel);
    // Keeps the range from being reversed: start 5 with end 3 becomes 5 to 5.
    mpeEndChannel = juce::jmax (mpeStartChannel, integer (MPEEndChannel));

    auto* c = keyboard != nullptr ? keyboard->asComponent() : nullptr;

    if (c == nullptr)
        return;

    const auto bg = getColour (ColourHolder::bgColour);

    // With a fully transparent background, the separator lines and the shadow become transparent
    // too.
    if (bg.getAlpha() == 0)
    {
        c->setColour (juce::MidiKeyboardComponent::keySeparatorLineColourId, bg);
        c->setColour (juce::MidiKeyboardComponent::shadowColourId, bg);
    }

    if (auto* mpe = dynamic_cast<quor::MPEKeyboard*> (keyboard.get()))
    {
        mpe->setColour (quor::MPEKeyboard::bgColour, bg);
        mpe->setColour (quor::MPEKeyboard::keyOnColour, getColour (ColourHolder::itemColour1));
        mpe->setColour (quor::MPEKeyboard::noteColour, getColour (ColourHolder::itemColour2));
        mpe->setColour (quor::MPEKeyboard::dragColour, getColour (ColourHolder::itemColour3));
        mpe->setChannelRange (mpeStartChannel, mpeEndChannel);
    }

    // Asked only after setUseVectorGraphics above has passed on the flat-style option. Here the
    // background colour paints the white keys and itemColour2 the black ones.
    if (keyboard->isUsingFlatStyle())
        if (auto* laf = dynamic_cast<CustomKeyboardLookAndFeel*> (&c->getLookAndFeel()))
        {
            laf->whiteKeyColour = bg;
            laf->blackKeyColour = getColour (ColourHolder::itemColour2);
            laf->highlightColour = getColour (ColourHolder::itemColour1);
            laf->pressedColour = getColour (ColourHolder::itemColour3);
        }

    // The keyboard's kind and defaultAppearance, both possibly changed above, decide its bounds.
    resized();
    c->repaint();
}

void MidiKeyboardPanel::paint (juce::Graphics& g)
{
    g.setColour (getColour (ColourHolder::bgColour));
    g.fillRect (g.getClipBounds());
}

void MidiKeyboardPanel::resized()
{
    auto* c = keyboard != nullptr ? keyboard->asComponent() : nullptr;

    if (c == nullptr)
        return;

    // An MPE keyboard fills the panel whatever defaultAppearance says.
    if (keyboard->isMPEKeyboard() || ! defaultAppearance)
    {
        c->setBounds (0, 0, getWidth(), getHeight());
        return;
    }

    // Centred horizontally at a fixed height. A panel narrower than defaultWidth gives w its own
    // width, so x is 0 and the keyboard spans it.
    const int w = juce::jmin (getWidth(), defaultWidth);
    c->setBounds ((getWidth() - w) / 2, 0, w, defaultHeight);
}

} // namespace quor
