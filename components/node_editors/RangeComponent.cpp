/*
 * Edits a knob's range in place: the bar over the knob is dragged, typed into or changed through a
 * menu. Each of these routes builds an InvertibleParameterRange and hands it to applyRange, which
 * writes the parameter tree and then the knob. While an edge is dragged, spanStart and spanEnd
 * hold the new limits as fractions of originRange, so originRange must stay put until the mouse is
 * released. One timer drives the fades, the delayed dismissal and the zoom after a drag, and tick
 * picks which of them runs.
 */
#include "RangeComponent.h"

#include "core/main_controller/PresetHandler.h"
#include "node_network/core/NetworkIds.h"
#include "tools/text/NumberText.h"
#include "tools/valuetree/ValueTreeHelpers.h"
#include "tools/platform/WindowScreen.h"

#include <cmath>
#include <cstdlib>

namespace nodeflow
{
namespace ids = PropertyIds;

// Shared by all range editors and replaceable; applyText tests it first, so an empty function
// silences the message while the failed Result is still returned.
std::function<void (const juce::String&)> RangeComponent::showRefusal = [] (const juce::String& message) {
    quor::WindowScreen::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Range refused", message);
};

RangeComponent::RangeComponent (ParameterSlider& k, bool isTemporary) : knob (k), temporary (isTemporary)
{
    // Without a connection the tree stays invalid, which disables "Copy range to source" and lets
    // paint draw the value track.
    if (auto* p = knob.getParameter(); p != nullptr && knob.isConnected())
        connectionTree = p->getConnectionSourceTree (true);

    // openRange keeps the range found on opening for "Reset Range"; originRange moves on with each
    // committed edit.
    openRange = originRange = getCurrentRange();
    currentSkew = originRange.rng.skew;
    setBounds (knob.getBounds());
    startTimer (30);
    // Takes the first step at once instead of waiting 30 ms for the timer.
    tick();
}

RangeComponent::~RangeComponent()
{
    // The listener goes first, so that destroying the field cannot call back into an editor that
    // is itself being destroyed.
    if (textField != nullptr)
        textField->removeListener (this);

    textField.reset();
    stopTimer();
}

// Null when the knob has no parameter or the parameter has no parent node; callers test for that
// before they begin a transaction.
juce::UndoManager* RangeComponent::getUndoManager() const
{
    auto* p = knob.getParameter();
    auto* node = p != nullptr ? p->getParentNode() : nullptr;
    return node != nullptr ? node->getUndoManager() : nullptr;
}

InvertibleParameterRange RangeComponent::getCurrentRange() const
{
    // The end is raised to the start if it lies below it, so the width is not negative. The
    // inversion is read from the tree, because the slider's own limits, interval and skew don't
    // carry it.
    InvertibleParameterRange result (knob.getMinimum(), juce::jmax (knob.getMaximum(), knob.getMinimum()), knob.getInterval(), knob.getSkewFactor(),
                                     InvertibleParameterRange::isInvertedInTree (knob.getParameterTree()));
    result.updateIdentity();
    return result;
}

// Leaves 3 pixels free on either side and 18 at the bottom for text: a 128 x 48 editor gives x 3,
// width 122 and height 30. One lower than 18 pixels gives height 0, not a negative one.
juce::Rectangle<float> RangeComponent::getRangeArea() const
{
    const auto h = (float) getHeight();
    return { 3.0f, 0.0f, juce::jmax (0.0f, (float) getWidth() - 6.0f), juce::jmax (0.0f, h - juce::jmin (h, 18.0f)) };
}

// Turns the span fractions into pixels: with an inner width of 100, a span of 0.2 to 0.7 starts 20
// pixels in and is 50 wide. Unclamped, a start of -0.5 lies 50 pixels left of the area, which
// paint needs to stretch the curve; hit tests use the clamped form.
juce::Rectangle<float> RangeComponent::getBarArea (bool clamp) const
{
    const auto inner = getRangeArea().reduced (3.0f);
    auto a = spanStart, b = juce::jmax (spanStart, spanEnd);

    if (clamp)
    {
        a = juce::jlimit (0.0, 1.0, a);
        b = juce::jlimit (0.0, 1.0, b);
    }

    const auto w = inner.getWidth();
    const auto m = juce::jmin (w, w * (float) a);
    return { inner.getX() + m, inner.getY(), (w - m) - juce::jmin (w - m, (float) (1.0 - b) * w), inner.getHeight() };
}

RangeComponent::Zone RangeComponent::getZone (juce::Point<float> p) const
{
    // A drag keeps the zone it began in, even when the pointer crosses another one.
    if (dragZone != Zone::None)
        return dragZone;

    if (! getLocalBounds().toFloat().contains (p))
        return Zone::None;

    const auto bar = getBarArea (true);

    // The edges are tested before the rest and at any height, the left one first, so it wins on a
    // very narrow bar. With a bar from 20 to 70, x 27 is Min, 75 is Max, 90 is Value, and 45 is
    // Skew within the bar's height but Value below it.
    if (std::abs (p.x - bar.getX()) < 8.0f)
        return Zone::Min;
    if (std::abs (p.x - bar.getRight()) < 8.0f)
        return Zone::Max;
    if (p.x < bar.getX())
        return Zone::Value;
    if (p.y >= bar.getY() && p.y < bar.getBottom() && p.x < bar.getRight())
        return Zone::Skew;

    return Zone::Value;
}

void RangeComponent::applyRange (const InvertibleParameterRange& r, bool makeOrigin)
{
    auto tree = knob.getParameterTree();
    InvertibleParameterRange::storeInTree (r, tree, getUndoManager());

    // The knob follows its tree through a posted listener; the editor reads the knob.
    knob.setNormalisableRange (r.rng);

    // Drag steps leave the origin alone, since their fractions are relative to it; replacing it
    // midway would apply the movement again on top of itself.
    if (makeOrigin)
        originRange = r;

    repaint();
}

// Scales the origin by the span: an origin of 0 to 100 with a span of 0.2 to 0.7 gives 20 to 70,
// and a span end of 1.5 gives 150, which is how a drag widens a range.
void RangeComponent::applyDragRange (bool makeOrigin)
{
    const auto s = originRange.rng.start;
    const auto d = juce::jmax (originRange.rng.end, s) - s;
    InvertibleParameterRange r (s + spanStart * d, s + spanEnd * d, knob.getInterval(), currentSkew, originRange.inverted);
    r.updateIdentity();
    applyRange (r, makeOrigin);
}

void RangeComponent::setValueFromPosition (float x)
{
    const auto area = getRangeArea();
    // The width is taken as at least 1 to avoid dividing by zero, and positions outside the area
    // stick to its ends. In an area at x 3 with width 122, x 64 gives 0.5.
    const auto p = juce::jlimit (0.0, 1.0, (double) ((x - area.getX()) / juce::jmax (1.0f, area.getWidth())));
    knob.setValue (getCurrentRange().convertFrom0to1 (p, true), juce::sendNotificationSync);
    repaint();
}

// Solves ((v - start) / (end - start)) ^ skew = 0.5 for the skew: a middle of 25 in 0 to 100 gives
// log 0.5 / log 0.25 = 0.5. Needs start < v < end, since either limit puts a 0 or a 1 into the
// logarithm; applyText checks this.
double RangeComponent::getSkewForMiddle (double v, double start, double end)
{
    return std::log (0.5) / std::log ((v - start) / (end - start));
}

// Checks the text fully before anything is changed, so a refused entry leaves range, value and
// undo history as they were.
juce::Result RangeComponent::applyText (Zone zone, const juce::String& text)
{
    const auto refuse = [] (const juce::String& why) {
        if (showRefusal)
            showRefusal (why);

        return juce::Result::fail (why);
    };

    const auto trimmed = text.trim();

    if (trimmed.isEmpty())
        return refuse ("No number was typed");

    // A number, optionally followed by a unit ("0.5 dB"), or one of the knob's value names;
    // "nan", "1e309" or "5-1" are no numbers.
    // Read with a point whatever locale a host runs under, as the knob reads the text.
    const auto* raw = trimmed.toRawUTF8();
    const char* rest = nullptr;
    const auto parsed = quor::number_text::read (raw, &rest);
    const auto unit = juce::String (juce::CharPointer_UTF8 (rest)).trim();
    // The text must begin with a digit after signs, points and spaces, and whatever follows the
    // number may hold only letters or a percent sign. An empty unit passes as well.
    const auto isNumber = rest != raw && std::isfinite (parsed) && juce::CharacterFunctions::isDigit (trimmed.trimCharactersAtStart ("+-. ")[0])
                          && unit.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ%");
    const auto* p = knob.getParameter();
    const auto isValueName = p != nullptr && p->getValueNames().contains (trimmed);
    // The number parsed above only decides whether the text is acceptable; the value used comes
    // from the knob's own conversion, which also handles value names.
    const auto v = knob.getValueFromText (trimmed);

    if ((! isNumber && ! isValueName) || ! std::isfinite (v))
        return refuse ("\"" + trimmed + "\" is no number");

    auto r = getCurrentRange();
    const auto start = r.rng.start, end = r.rng.end;

    switch (zone)
    {
        case Zone::Skew:
            // Strict on both sides because getSkewForMiddle cannot take either limit; an empty
            // range refuses every middle.
            if (! (start < v && v < end))
                return refuse ("The middle must lie between " + juce::String (start) + " and " + juce::String (end));

            // The formula holds for a plain skew only, so a symmetric one is switched off.
            r.rng.symmetricSkew = false;
            r.rng.skew = getSkewForMiddle (v, start, end);
            break;
        case Zone::Value:
            // A value leaves the range untouched and returns here, before the transaction for
            // range edits begins.
            knob.setValue (v, juce::sendNotificationAsync);
            return juce::Result::ok();
        case Zone::Min:
            // An equal value is refused too, because the range would become empty.
            if (v >= end)
                return refuse ("The minimum must stay below the maximum " + juce::String (end));

            r.rng.start = v;
            break;
        case Zone::Max:
            if (v <= start)
                return refuse ("The maximum must stay above the minimum " + juce::String (start));

            r.rng.end = v;
            break;
        case Zone::None:
            return juce::Result::ok();
    }

    if (auto* um = getUndoManager())
        um->beginNewTransaction();

    r.updateIdentity();
    applyRange (r, true);
    return juce::Result::ok();
}

// The item numbers must match the cases of handleMenuResult. Presets count up from 9001, so they
// stay clear of the fixed items, and the one equal to the current range is ticked.
juce::PopupMenu RangeComponent::createMenu() const
{
    const auto current = getCurrentRange();
    juce::PopupMenu m;
    m.addItem (1, "Make sticky", true, ! temporary);
    m.addSeparator();

    juce::PopupMenu load;
    for (int i = 0; i < presets.getPresets().size(); ++i)
    {
        const auto& p = presets.getPresets().getReference (i);
        load.addItem (9001 + i, p.name, true, p.range == current);
    }

    m.addSubMenu ("Load Range Preset", load);
    m.addItem (3, "Save Range Preset");
    m.addSeparator();
    m.addItem (4, "Reset Range");
    m.addItem (6, "Reset skew", knob.getSkewFactor() != 1.0);
    m.addSeparator();
    m.addItem (5, "Invert range", true, current.inverted);
    m.addItem (7, "Copy range to source", connectionTree.isValid());
    m.addItem (8, "Set as default value");
    return m;
}

void RangeComponent::handleMenuResult (int result)
{
    auto* um = getUndoManager();

    // Closing the menu (0) and toggling stickiness (1) change no tree, so they start no undo step.
    if (um != nullptr && result > 1)
        um->beginNewTransaction();

    auto current = getCurrentRange();

    switch (result)
    {
        // The menu was closed without a choice; a temporary editor goes away if the pointer has
        // left it meanwhile.
        case 0:
            if (temporary && ! isMouseOver())
                dismiss (true);
            break;
        case 1:
            temporary = ! temporary;
            if (temporary)
                dismiss (true);
            break;
        case 3:
        {
            const auto name = quor::PresetHandler::getCustomName ("Range");

            // An empty name creates no preset.
            if (name.isNotEmpty())
                presets.createPreset (name, current, RangePresets::noCentre);
            break;
        }
        case 4: applyRange (openRange, true); break;
        case 5: current.inverted = ! current.inverted; applyRange (current, true); break;
        case 6: current.rng.skew = 1.0; current.updateIdentity(); applyRange (current, true); break;
        case 7:
            // Every source tree is written within the transaction begun above, so one undo takes
            // the whole copy back.
            for (auto source : ParameterSlider::getSourceParameterTrees (connectionTree))
                InvertibleParameterRange::storeInTree (current, source, um);
            break;
        case 8:
        {
            auto tree = knob.getParameterTree();
            // The value may be a text (a network read from XML) and the default a double.
            quor::valuetree::Helpers::setProperty (tree, ids::DefaultValue, tree[ids::Value], um);
            break;
        }
        default:
            // The index is checked against the list as it is now; 9003, for example, loads the
            // preset at index 2.
            if (result >= 9001 && result - 9001 < presets.getPresets().size())
                applyRange (presets.getPresets()[result - 9001].range, true);
            break;
    }

    repaint();
}

// Works in two stages: the animated call only starts the fade, and tick calls again without
// animation once the editor has nearly vanished. fadeIn is cleared because tick serves it before
// fadeOut.
void RangeComponent::dismiss (bool animated)
{
    if (animated)
    {
        fadeOut = true;
        fadeIn = false;
        startTimer (30);
        return;
    }

    dismissed = true;
    setVisible (false);

    // The knob owns the editor: it deletes it once this call has returned.
    juce::Component::SafePointer<juce::Component> k (&knob);
    // Knob and editor can each be deleted before the posted call runs, so both are held weakly and
    // tested there.
    juce::WeakReference<RangeComponent> self (this);
    juce::MessageManager::callAsync ([k, self] {
        if (auto* slider = dynamic_cast<ParameterSlider*> (k.getComponent()); slider != nullptr && self != nullptr)
            slider->closeRangeComponent (self.get());
    });
}

// Runs one activity per step, in this order: pending dismissal, fade in, fade out, zoom. With
// nothing left to do the timer stops, which matters because other methods read a running timer as
// "busy".
void RangeComponent::tick()
{
    if (dismissalStamp != 0)
    {
        if (clock() - dismissalStamp > 500)
        {
            fadeOut = true;
            dismissalStamp = 0;
        }
    }
    else if (fadeIn)
    {
        alpha += 0.15f;

        if (alpha >= 1.0f)
        {
            alpha = 1.0f;
            fadeIn = false;

            // A zoom requested during the fade still needs the timer.
            if (! zooming)
                stopTimer();
        }

        setAlpha (alpha);
    }
    else if (fadeOut)
    {
        alpha -= 0.15f;
        setAlpha (juce::jmax (0.0f, alpha));

        if (alpha < 0.1f)
        {
            stopTimer();
            fadeOut = false;
            dismiss (false);
        }
    }
    else if (zooming)
    {
        // Each step closes 30 percent of the gap to 0 and 1: 0.2 to 0.7 becomes 0.14 to 0.79, and
        // the eleventh step comes within 0.01 and snaps. Only the display moves, as the range was
        // already stored in mouseUp.
        spanStart *= 0.7;
        spanEnd = spanEnd * 0.7 + 0.3;
        repaint();

        if (std::abs (1.0 - (spanEnd - spanStart)) < 0.01)
        {
            spanStart = 0.0;
            spanEnd = 1.0;
            zooming = false;
            stopTimer();

            // mouseExit starts no dismissal while the timer runs, so a pointer that left during
            // the zoom is dealt with here.
            if (temporary && ! isMouseOver())
                dismiss (true);
        }
    }
    else
    {
        stopTimer();
    }
}

void RangeComponent::mouseDown (const juce::MouseEvent& e)
{
    pointer = e.position;
    downPosition = e.position;

    if (e.mods.isShiftDown())
    {
        // Typing takes time and pointer movement, so the editor is made sticky before the field
        // opens.
        temporary = false;
        showTextEditor (getZone (e.position));
        return;
    }

    if (e.mods.isRightButtonDown())
    {
        // The menu answers later, when the editor may be gone.
        juce::Component::SafePointer<RangeComponent> safe (this);
        createMenu().showMenuAsync ({}, [safe] (int result) {
            if (safe != nullptr)
                safe->handleMenuResult (result);
        });
        return;
    }

    // Begun once per press, so that all steps of the drag are undone together.
    if (auto* um = getUndoManager())
        um->beginNewTransaction();

    dragZone = getZone (e.position);
    originRange = getCurrentRange();

    if (dragZone == Zone::Value)
        setValueFromPosition (e.position.x);

    // The drag computes from these snapshots and the distance to the press point, so rounding does
    // not add up from step to step.
    dragStart = spanStart;
    dragEnd = spanEnd;
    dragSkew = currentSkew = knob.getSkewFactor();
    repaint();
}

void RangeComponent::mouseDrag (const juce::MouseEvent& e)
{
    pointer = e.position;
    if (e.mods.isRightButtonDown() || e.mods.isShiftDown() || e.position == downPosition)
        return;

    const auto area = getRangeArea();

    if (dragZone == Zone::Value && ! knob.isConnected())
    {
        setValueFromPosition (e.position.x);
    }
    else if (dragZone == Zone::Skew)
    {
        const auto dy = (double) juce::roundToInt (e.position.y - downPosition.y);
        // Moving up by the full height of the area doubles the skew and moving down by it halves
        // it: at height 30, a skew of 1 becomes 2 after 30 pixels upwards. The floor keeps it
        // above 0, as createCurve divides by it.
        currentSkew = juce::jmax (0.001, dragSkew * std::pow (2.0, -dy / juce::jmax (1.0f, area.getHeight())));
        applyDragRange (false);
    }
    else if (dragZone == Zone::Min || dragZone == Zone::Max)
    {
        auto f = (double) juce::roundToInt (e.position.x - downPosition.x) / juce::jmax (1.0f, area.getWidth());

        // Cuts the movement to quarters of the width, towards zero: 0.6 becomes 0.5 and -0.6
        // becomes -0.5.
        if (e.mods.isCommandDown())
            f -= std::fmod (f, 0.25);

        const auto delta = (dragEnd - dragStart) * f;

        // The edges keep at least 0.05 of the origin's width between them, so they cannot meet or
        // cross. Outwards there is no limit: with a span of 0 to 1 over 0 to 100, a quarter width
        // to the left gives a minimum of -25.
        if (dragZone == Zone::Min)
            spanStart = juce::jmin (dragStart + delta, dragEnd - 0.05);
        else
            spanEnd = juce::jmax (dragEnd + delta, dragStart + 0.05);

        applyDragRange (false);
    }

    repaint();
}

void RangeComponent::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() || e.mods.isShiftDown())
        return;

    // Commits the range as the new origin. After an edge drag the spans still show the old
    // proportions, and the zoom then brings them back to 0 and 1.
    applyDragRange (true);

    if (dragZone == Zone::Min || dragZone == Zone::Max)
    {
        // tick would serve a fade out before the zoom.
        fadeOut = false;
        zooming = true;
        startTimer (30);
    }

    dragZone = Zone::None;
    repaint();
}

void RangeComponent::mouseEnter (const juce::MouseEvent& e)
{
    hovering = true;
    pointer = e.position;

    // Coming back within the delay cancels the dismissal; a fade that has already begun goes on.
    if (dismissalStamp != 0)
    {
        dismissalStamp = 0;
        stopTimer();
    }
}

void RangeComponent::mouseExit (const juce::MouseEvent&)
{
    hovering = false;
    dragZone = Zone::None;

    if (temporary && ! isTimerRunning())
    {
        // A stamp of 0 means that no dismissal is pending, so a clock reading of 0 is stored as 1.
        dismissalStamp = juce::jmax ((juce::uint32) 1, clock());
        startTimer (30);
    }

    repaint();
}

void RangeComponent::mouseMove (const juce::MouseEvent& e)
{
    hovering = true;
    pointer = e.position;

    // A plain move fades a temporary editor once the timer is idle; holding Alt keeps it. Moves
    // with a button down arrive in mouseDrag and don't count.
    if (! fadeOut && temporary && ! e.mods.isAltDown() && ! isTimerRunning())
        dismiss (true);

    switch (getZone (e.position))
    {
        case Zone::Skew: setMouseCursor (juce::MouseCursor::UpDownResizeCursor); break;
        case Zone::Min: setMouseCursor (juce::MouseCursor::LeftEdgeResizeCursor); break;
        case Zone::Max: setMouseCursor (juce::MouseCursor::RightEdgeResizeCursor); break;
        case Zone::Value:
        case Zone::None: setMouseCursor (juce::MouseCursor::NormalCursor); break;
    }

    repaint();
}

void RangeComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto wasTemporary = temporary;
    temporary = ! temporary;

    if (wasTemporary && ! e.mods.isAltDown())
    {
        dismissalStamp = juce::jmax ((juce::uint32) 1, clock());
        startTimer (30);
    }
}

void RangeComponent::showTextEditor (Zone mode)
{
    if (mode == Zone::None)
    {
        postTextEditorRemoval();
        return;
    }

    // Kept for the Return key, when the pointer may be over another zone.
    editMode = mode;

    if (textField != nullptr)
        textField->removeListener (this);

    textField = std::make_unique<juce::TextEditor>();
    addAndMakeVisible (*textField);
    textField->addListener (this);

    const auto r = getCurrentRange();
    juce::String text;

    switch (mode)
    {
        // Value and limits are shown in the knob's own text form, which applyText reads back
        // through the knob; the middle is the plain value at position 0.5.
        case Zone::Value: text = knob.getTextFromValue (knob.getValue()); break;
        case Zone::Skew: text = juce::String (r.rng.convertFrom0to1 (0.5)); break;
        case Zone::Min: text = knob.getTextFromValue (knob.getMinimum()); break;
        case Zone::Max: text = knob.getTextFromValue (knob.getMaximum()); break;
        case Zone::None: break;
    }

    auto& t = *textField;
    t.setColour (juce::Label::textColourId, juce::Colours::white);
    t.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    t.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    t.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    t.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    t.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    t.setColour (juce::TextEditor::highlightColourId, juce::Colour (0x8090FFB1));
    t.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xFF90FFB1));
    t.setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0xFF90FFB1));
    t.setJustification (juce::Justification::centred);
    t.setFont (juce::Font (14.0f));
    t.setText (text, juce::dontSendNotification);
    // The editor's own size has not changed, so the new field gets its bounds only through this
    // call.
    resized();
    t.selectAll();
    t.grabKeyboardFocus();
}

void RangeComponent::textEditorReturnKeyPressed (juce::TextEditor& t)
{
    // The result can be dropped, as a refusal has already been reported; the field closes either
    // way.
    applyText (editMode, t.getText());
    postTextEditorRemoval();
}

// Posted because it is called from the field's own key callback, and deleting the field there
// would destroy an object still in use. A second posted call finds no field and returns.
void RangeComponent::postTextEditorRemoval()
{
    juce::Component::SafePointer<RangeComponent> safe (this);
    juce::MessageManager::callAsync ([safe] {
        if (safe == nullptr || safe->textField == nullptr)
            return;

        safe->textField->removeListener (safe.getComponent());
        safe->textField.reset();
        safe->resized();
        safe->repaint();
    });
}

void RangeComponent::resized()
{
    if (textField != nullptr)
        textField->setBounds (getLocalBounds().removeFromBottom (juce::jmin (getHeight(), 24)));
}

juce::String RangeComponent::getZoneText (Zone zone) const
{
    // During the zoom the origin is already the new range while the spans are still moving, so
    // limits computed from them would be wrong.
    if (isTimerRunning())
        return {};

    const auto r = getCurrentRange();

    if (zone == Zone::Skew)
        return "Mid: " + juce::String (r.rng.convertFrom0to1 (0.5));

    if (zone == Zone::Min || zone == Zone::Max)
    {
        const auto s = originRange.rng.start;
        const auto d = juce::jmax (originRange.rng.end, s) - s;
        return knob.getTextFromValue (s + spanStart * d) + " - " + knob.getTextFromValue (s + spanEnd * d);
    }

    return {};
}

RangeComponent::Zone RangeComponent::getPointerZone() const
{
    // pointer keeps the last position seen, which counts only while the mouse is over the editor
    // or dragging.
    return hovering || dragZone != Zone::None ? getZone (pointer) : Zone::None;
}

// Builds the curve with x from 0 to 1 and y in the parameter's own units, turned over because
// screen y grows downwards; paint scales it to the bar. The value part stops at the current value.
juce::Path RangeComponent::createCurve (bool valuePartOnly) const
{
    const auto r = getCurrentRange();
    const auto& rng = r.rng;
    const auto width = juce::jmax (1.0f, getRangeArea().getWidth());
    const auto delta = rng.end - rng.start;

    // The normalised position of the parameter's value, mirrored for an inverted range.
    auto limit = 1.0;

    if (valuePartOnly)
    {
        auto* p = knob.getParameter();
        const auto v = p != nullptr ? p->getValue() : knob.getValue();
        // An empty range has no position to convert, so its value part stays empty.
        limit = delta > 0.0 ? juce::jlimit (0.0, 1.0, rng.convertTo0to1 (juce::jlimit (rng.start, rng.end, v))) : 0.0;

        if (r.inverted)
            limit = 1.0 - limit;
    }

    juce::Path path;
    bool started = false;

    // Two points per pixel of width; a width of 122 gives a step of 0.5 / 122.
    for (double t = 0.0; t < 1.0 && t < limit; t += 0.5 / width)
    {
        double v;

        if (rng.skew == 1.0)
        {
            v = rng.start + delta * t;

            if (rng.interval > 0.0)
                v -= std::fmod (v, rng.interval);
        }
        else
        {
            // The inverse of the formula in getSkewForMiddle: with skew 0.5 over 0 to 100, t 0.5
            // gives 100 * 0.5 ^ 2 = 25.
            v = rng.start + delta * std::pow (t, 1.0 / rng.skew);
        }

        v = rng.snapToLegalValue (v);
        const juce::Point<float> point ((float) t, (float) (r.inverted ? v : 1.0 - v));

        if (! started)
            path.startNewSubPath (point);
        else
            path.lineTo (point);

        started = true;
    }

    // The end point, on its own sub-path, gives both curves the bounds of the whole one.
    path.startNewSubPath (1.0f, (float) (r.inverted ? rng.end : 1.0 - rng.end));

    if (! valuePartOnly || started)
        path.startNewSubPath (0.0f, (float) (r.inverted ? rng.start : 1.0 - rng.start));

    return path;
}

void RangeComponent::paint (juce::Graphics& g)
{
    // The floor keeps the divisions by the scale finite.
    const auto s = juce::jmax (0.001f, juce::Component::getApproximateScaleFactorForComponent (this));
    const auto px = 1.0f / s;
    const auto area = getRangeArea();

    g.setColour (juce::Colour (0xff262626));
    g.fillRect (area);
    g.setColour (juce::Colour (0xff060609));
    g.drawRect (area, 1.0f);

    const auto bar = getBarArea (false), clamped = getBarArea (true);

    // Guide lines one physical pixel wide, on the physical pixel grid.
    for (auto f : { 0.25f, 0.5f, 0.75f })
        g.fillRect (std::round ((bar.getX() + bar.getWidth() * f) * s) / s, clamped.getY(), px, clamped.getHeight());

    {
        juce::Graphics::ScopedSaveState state (g);
        // An edge dragged inwards or outwards makes the curve's bar differ from the area, so the
        // sides are clipped to keep the curve inside the frame.
        g.excludeClipRegion (juce::Rectangle<float> (0.0f, 0.0f, area.getX() + 2.0f, (float) getHeight()).getSmallestIntegerContainer());
        g.excludeClipRegion (juce::Rectangle<float> (area.getRight() - 2.0f, 0.0f, (float) getWidth(), (float) getHeight()).getSmallestIntegerContainer());

        auto whole = createCurve (false), valuePart = createCurve (true);
        const auto target = bar.reduced (2.0f * px);
        const auto bounds = whole.getBounds();

        if (! target.isEmpty() && bounds.getWidth() > 0.0f)
        {
            // Both curves share the whole curve's bounds, so one transform places them alike.
            const auto h = juce::jmax (bounds.getHeight(), 1.0e-9f);
            // A flat curve has height 0: the tiny substitute avoids a division by zero, and the
            // line is placed at the vertical centre.
            const auto transform = juce::AffineTransform::translation (-bounds.getX(), -bounds.getY())
                                       .scaled (target.getWidth() / bounds.getWidth(), target.getHeight() / h)
                                       .translated (target.getX(), bounds.getHeight() > 0.0f ? target.getY() : target.getCentreY());
            whole.applyTransform (transform);
            valuePart.applyTransform (transform);

            const auto w = juce::jmin (1.5f / s, 2.0f);
            juce::Path dashed;
            const float dashes[] = { 2.0f * w, 2.0f * w };
            juce::PathStrokeType (2.0f * w, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createDashedStroke (dashed, whole, dashes, 2);
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
            g.fillPath (dashed);

            // The wider dark stroke goes underneath and leaves a rim of 0.75 w on either side of
            // the light one.
            g.setColour (juce::Colour (0xff262626));
            g.strokePath (valuePart, juce::PathStrokeType (4.5f * w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            g.setColour (juce::Colour (0xff9099aa));
            g.strokePath (valuePart, juce::PathStrokeType (3.0f * w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
    }

    const auto over = isMouseOver (true) || hovering;
    const auto down = isMouseButtonDown (true) || dragZone != Zone::None;
    const auto textColour = juce::Colour (0x0090ffb1).withAlpha (0.5f + (down ? 0.2f : 0.0f) + (over ? 0.1f : 0.0f));
    const auto zone = getPointerZone();

    if (! isTimerRunning() && (zone == Zone::Min || zone == Zone::Max))
    {
        const auto edge = juce::jmin (clamped.getWidth(), 4.0f * px);
        g.setColour (textColour);
        g.fillRect (zone == Zone::Min ? clamped.withWidth (edge) : clamped.withLeft (clamped.getRight() - edge));
    }

    // The text field takes the same bottom strip as the text and value track below.
    if (textField != nullptr)
        return;

    const auto strip = getLocalBounds().removeFromBottom (juce::jmin (getHeight(), 24)).toFloat();
    g.setColour (juce::Colours::white);
    g.setFont (14.0f);
    g.drawText (getZoneText (zone), strip, juce::Justification::centred, true);

    if (zone == Zone::Value && ! connectionTree.isValid())
    {
        const auto u = juce::jmin (1.0f, px);
        const auto track = juce::Rectangle<float> (3.0f * u, strip.getY() + 12.0f - 3.0f * u, juce::jmax (0.0f, (float) getWidth() - 6.0f * u),
                                                   juce::jmax (0.0f, strip.getHeight() - 24.0f + 6.0f * u));
        g.setColour (juce::Colours::white.withAlpha (0.1f));
        g.fillRoundedRectangle (track, track.getHeight() * 0.5f);

        const auto r = getCurrentRange();
        auto p = r.rng.end > r.rng.start ? juce::jlimit (0.0, 1.0, r.rng.convertTo0to1 (juce::jlimit (r.rng.start, r.rng.end, knob.getValue()))) : 0.0;

        if (r.inverted)
            p = 1.0 - p;

        // The fill is at least as wide as the track is high, so its round ends keep their shape: a
        // track of 122 x 6 fills 6 pixels at position 0 and 61 at 0.5. The inner jmin keeps the
        // lower limit from exceeding the upper on a very narrow track.
        const auto fillWidth = juce::jlimit (juce::jmin (track.getHeight(), track.getWidth()), track.getWidth(), track.getWidth() * (float) p);
        g.setColour (juce::Colours::white.withAlpha (over || down ? 0.8f : 0.6f));
        g.fillRoundedRectangle (track.withWidth (fillWidth), track.getHeight() * 0.5f);
    }
}

} // namespace nodeflow
