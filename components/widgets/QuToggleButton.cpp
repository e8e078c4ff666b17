/*
 * Implements a toggle button with a momentary option, and the version of it that is bound to one
 * processor attribute. A user's change of the toggle state reaches buttonClicked, where a macro is
 * driven and 1 or 0 is written. refreshFromAttribute sets the state silently, so values from the
 * processor are not written back. A left press also starts the touch-and-hold, which the release
 * aborts, and toggles the popup.
 */
#include "QuToggleButton.h"

#include "components/look_and_feel/WidgetColourIds.h"
#include "components/widgets/FloatingTilePopupHooks.h"
#include "core/processors/Processor.h"

#include <cmath>

namespace quor
{

void MomentaryToggleButton::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;

    // A momentary press bypasses the base class and switches on at once. The notification reaches
    // buttonClicked in QuToggleButton, so press and release each count as a change: 1, then 0.
    if (isMomentary)
        setToggleState (true, juce::sendNotification);
    else
        juce::ToggleButton::mouseDown (e);
}

void MomentaryToggleButton::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;

    if (isMomentary)
        setToggleState (false, juce::sendNotification);
    else
        juce::ToggleButton::mouseUp (e);
}

//==============================================================================
QuToggleButton::QuToggleButton (const juce::String& nameToUse)
    : MomentaryToggleButton (nameToUse)
{
    addNumberTagTo (*this);
    addListener (this);
    setWantsKeyboardFocus (false);

    setColour (itemColour1Id, juce::Colour (0x66333333));
    setColour (itemColour2Id, juce::Colour (0xFB111111));
    setColour (itemColour3Id, juce::Colour (0x4CFFFFFF));
}

QuToggleButton::~QuToggleButton()
{
    abortTouch();
    removeListener (this);
    // Cleared before the owned look-and-feel is deleted, so the button never points to a dead
    // object.
    setLookAndFeel (nullptr);
    ownedLookAndFeel.reset();
    currentPopup = nullptr;
    popupData = juce::var();
}

void QuToggleButton::setLookAndFeelOwned (juce::LookAndFeel* laf)
{
    setLookAndFeel (laf);
    ownedLookAndFeel.reset (laf);
}

void QuToggleButton::attachToProcessor (Processor* p, int index, const juce::String& nameToUse)
{
    MacroControlledObject::attachToProcessor (p, index, nameToUse);
    applyGlobalLookAndFeel (*this);
}

void QuToggleButton::refreshFromAttribute (juce::NotificationType)
{
    auto* p = getProcessor();

    if (p == nullptr)
        return;

    setEnabled (! isLocked());

    const auto v = p->getAttribute (getAttributeIndex());
    // 0.5 switches on and 0.49 does not; NaN and infinity count as off.
    const auto on = std::isfinite (v) && v >= 0.5f;

    if (on != getToggleState())
        setToggleState (on, juce::dontSendNotification);
}

ValueToTextConverter QuToggleButton::getTextConverter() const
{
    ValueToTextConverter c;
    c.active = true;
    c.itemList = { "Off", "On" };
    return c;
}

void QuToggleButton::buttonClicked (juce::Button*)
{
    if (getProcessor() == nullptr)
        return;

    const auto on = getToggleState();
    driveMacro (on ? 1.0 : 0.0);

    if (! connectToLearningMacro())
        setAttributeUndoable (on ? 1.0f : 0.0f);
}

void QuToggleButton::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
    {
        openLearnMenu();
        return;
    }

    connectToLearningMacro();
    startTouch (e.getPosition());

    if (! e.mods.isRightButtonDown())
        MomentaryToggleButton::mouseDown (e);

    // Runs on the press, whereas a button that is not momentary normally changes its state on
    // release.
    FloatingTilePopupHooks::toggle (*this, popupData, popupPosition, currentPopup);
}

void QuToggleButton::mouseUp (const juce::MouseEvent& e)
{
    abortTouch();
    MomentaryToggleButton::mouseUp (e);
}

void QuToggleButton::resized()
{
    MomentaryToggleButton::resized();
    updateNumberTagBounds();
}

} // namespace quor
