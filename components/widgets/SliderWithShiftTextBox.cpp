/*
 * Turns mouse events into slider actions through a table of bit masks, and runs a temporary text
 * editor on top of the slider. performModifierAction builds the flag word, looks up the first
 * matching row and reports whether the event was consumed. showTextBox creates the editor, and
 * finishTextEdit reads it, hands an accepted value to onTextValueChange and deletes it. The object
 * must also be a juce::Slider: otherwise asSlider gives null and neither the text box nor the
 * reset does anything.
 */
#include "SliderWithShiftTextBox.h"

#include "components/look_and_feel/FrameworkFonts.h"
#include "tools/simple_css/CSSRootComponent.h"
#include "tools/text/ValueTextReading.h"

namespace quor
{
namespace
{
bool sharesBit (juce::int64 flags, juce::int64 mask)
{
    return (flags & mask) != 0;
}
} // namespace

SliderWithShiftTextBox::SliderWithShiftTextBox()
{
    // Bits within one mask are alternatives, while the masks of a row must all be met. A plain
    // double click has the flags 0x600 and meets both masks of ResetToDefault.
    masks[TextInput] = { shiftDown, 0, 0 };
    masks[FineTune] = { ctrlDown | altDown, 0, 0 };
    masks[ResetToDefault] = { doubleClick | altDown, noKeyModifier, 0 };
    masks[ContextMenu] = { rightClick, 0, 0 };
}

SliderWithShiftTextBox::~SliderWithShiftTextBox()
{
    // Detached first, so the editor can't report a focus loss to this object while it is being
    // deleted.
    if (textEditor != nullptr)
        textEditor->removeListener (this);

    textEditor.reset();
}

juce::String SliderWithShiftTextBox::getActionName (ModifierAction a)
{
    switch (a)
    {
        case TextInput:      return "TextInput";
        case FineTune:       return "FineTune";
        case ResetToDefault: return "ResetToDefault";
        case ContextMenu:    return "ContextMenu";
        case numModifierActions:
        default:             return {};
    }
}

juce::int64 SliderWithShiftTextBox::getFlags (const juce::ModifierKeys& mods, bool isDoubleClick)
{
    juce::int64 flags = 0;

    if (mods.isShiftDown())       flags |= shiftDown;
    if (mods.isCommandDown() || mods.isCtrlDown()) flags |= ctrlDown;
    if (mods.isAltDown())         flags |= altDown;
    if (mods.isRightButtonDown()) flags |= rightClick;
    if (isDoubleClick)            flags |= doubleClick;

    // Mouse buttons and double clicks don't count as keys here: a plain right click gives 0x420,
    // rightClick together with noKeyModifier.
    if (! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isCommandDown() && ! mods.isAltDown())
        flags |= noKeyModifier;

    return flags;
}

void SliderWithShiftTextBox::setModifierMasks (ModifierAction a, juce::int64 first, juce::int64 second, juce::int64 third)
{
    // An action outside the table is ignored, as it would index past masks. All three masks are
    // replaced together.
    if (juce::isPositiveAndBelow ((int) a, (int) numModifierActions))
        masks[a] = { first, second, third };
}

void SliderWithShiftTextBox::loadModifierMasks (const juce::var& modifierObject)
{
    for (auto a : { TextInput, ResetToDefault, FineTune, ContextMenu })
    {
        const auto id = juce::Identifier (getActionName (a));

        if (! modifierObject.hasProperty (id))
            continue;

        const auto v = modifierObject[id];

        // A single value sets the other two masks to 0, so for ResetToDefault it also drops the
        // default noKeyModifier condition. An array with one element reads its missing second mask
        // as 0.
        if (auto* arr = v.getArray())
            setModifierMasks (a, (juce::int64) (*arr)[0], (juce::int64) (*arr)[1], arr->size() > 2 ? (juce::int64) (*arr)[2] : 0);
        else
            setModifierMasks (a, (juce::int64) v);
    }
}

int SliderWithShiftTextBox::findMatchingAction (juce::int64 flags) const
{
    for (int i = 0; i < numModifierActions; ++i)
    {
        const auto& m = masks[i];

        // A first mask of 0 shares no bit with any flags, which is how disabled switches an action
        // off. In the second and third mask, 0 means no further condition.
        if (! sharesBit (flags, m.first))
            continue;

        if ((m.second == 0 || sharesBit (flags, m.second)) && (m.third == 0 || sharesBit (flags, m.third)))
            return i;
    }

    return -1;
}

bool SliderWithShiftTextBox::performModifierAction (const juce::MouseEvent& e, bool isDoubleClick)
{
    // Row order settles overlaps: shift with a right click (0x21) opens the text box and not the
    // context menu. FineTune returns false, yet its match still keeps the later rows from running,
    // so ctrl with a right click (0x22) opens no menu either.
    switch (findMatchingAction (getFlags (e.mods, isDoubleClick)))
    {
        case TextInput:
            return showTextBox();

        case FineTune:
            return false;

        case ResetToDefault:
        {
            auto* s = asSlider();

            if (s == nullptr || ! s->isDoubleClickReturnEnabled())
                return false;

            s->setValue (s->getDoubleClickReturnValue(), juce::sendNotificationSync);
            return true;
        }

        case ContextMenu:
            onContextMenuAction();
            return true;

        default:
            return false;
    }
}

bool SliderWithShiftTextBox::showTextBox()
{
    auto* s = asSlider();

    if (s == nullptr || s->getWidth() < minimumTextBoxWidth || ! textBoxAllowed)
        return false;

    // A box that is still open is replaced without committing its text.
    if (textEditor != nullptr)
        textEditor->removeListener (this);

    textEditor = std::make_unique<juce::TextEditor>();
    auto& ed = *textEditor;
    s->addAndMakeVisible (ed);

    if (simple_css::CSSRootComponent::find (s) != nullptr)
    {
        // Styled interfaces draw the editor from their style sheets; it covers the slider.
        ed.setBounds (s->getLocalBounds());
    }
    else
    {
        // Centred vertically: on a slider 60 high the box covers y 20 to 40.
        ed.setBounds (s->getLocalBounds().withSizeKeepingCentre (s->getWidth(), 20));
        ed.setColour (juce::TextEditor::backgroundColourId, juce::Colours::black.withAlpha ((juce::uint8) 0x99));
        ed.setColour (juce::TextEditor::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xCC));
        ed.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::black);
        ed.setColour (juce::TextEditor::highlightColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x80));
        ed.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
        ed.setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
        ed.setFont (FrameworkFonts::getLatoBold (14.0f));
        ed.setBorder ({});
        ed.setJustification (juce::Justification::centred);
    }

    ed.addListener (this);
    ed.setText (s->getTextFromValue (s->getValue()), juce::dontSendNotification);
    // With everything selected, the first typed character replaces the old value. Taking the focus
    // is also what makes a later click elsewhere commit the text.
    ed.selectAll();
    ed.grabKeyboardFocus();
    return true;
}

void SliderWithShiftTextBox::finishTextEdit (bool commit)
{
    // Return, Escape and focus loss all end here, so a call after the box has gone must do
    // nothing.
    if (textEditor == nullptr)
        return;

    auto* s = asSlider();

    // A decimal comma reads as the point: "6,5" names 6.5, not the 6 every reader stops at.
    const auto typed = withDecimalPoint (textEditor->getText());

    if (commit && s != nullptr && isParsableText (typed))
    {
        const auto value = s->getValueFromText (typed);
        const auto start = s->getMinimum();
        const auto end = s->getMaximum();

        // The second test admits the end itself: in a range of 0 to 10, 10 passes, while -1 and
        // 10.5 are dropped and the slider keeps its value. NaN fails every comparison and is
        // dropped too.
        if ((value >= start && value < juce::jmax (end, start)) || value == end)
            onTextValueChange (value);
    }

    textEditor->removeListener (this);
    textEditor.reset();
}

void SliderWithShiftTextBox::onTextValueChange (double newValue)
{
    if (auto* s = asSlider())
        s->setValue (newValue, juce::sendNotificationAsync);
}

} // namespace quor
