#include "RangeComponent.h"

#include "core/main_controller/PresetHandler.h"
#include "nodeflow/network/core/NetworkIds.h"

#include <cmath>
#include <cstdlib>

namespace nodeflow
{
namespace ids = PropertyIds;

std::function<void (const juce::String&)> RangeComponent::showRefusal = [] (const juce::String& message) {
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Range refused", message);
};

RangeComponent::RangeComponent (ParameterSlider& k, bool isTemporary) : knob (k), temporary (isTemporary)
{
    if (auto* p = knob.getParameter(); p != nullptr && knob.isConnected())
        connectionTree = p->getConnectionSourceTree (true);

    openRange = originRange = getCurrentRange();
    currentSkew = originRange.rng.skew;
    setBounds (knob.getBounds());
    startTimer (30);
    tick();
}

RangeComponent::~RangeComponent()
{
    if (textField != nullptr)
        textField->removeListener (this);

    textField.reset();
    stopTimer();
}

juce::UndoManager* RangeComponent::getUndoManager() const
{
    auto* p = knob.getParameter();
    auto* node = p != nullptr ? p->getParentNode() : nullptr;
    return node != nullptr ? node->getUndoManager() : nullptr;
}

InvertibleParameterRange RangeComponent::getCurrentRange() const
{
    InvertibleParameterRange result (knob.getMinimum(), juce::jmax (knob.getMaximum(), knob.getMinimum()), knob.getInterval(), knob.getSkewFactor(),
                                     InvertibleParameterRange::isInvertedInTree (knob.getParameterTree()));
    result.updateIdentity();
    return result;
}

juce::Rectangle<float> RangeComponent::getRangeArea() const
{
    const auto h = (float) getHeight();
    return { 3.0f, 0.0f, juce::jmax (0.0f, (float) getWidth() - 6.0f), juce::jmax (0.0f, h - juce::jmin (h, 18.0f)) };
}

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
    if (dragZone != Zone::None)
        return dragZone;

    if (! getLocalBounds().toFloat().contains (p))
        return Zone::None;

    const auto bar = getBarArea (true);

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

    if (makeOrigin)
        originRange = r;

    repaint();
}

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
    const auto p = juce::jlimit (0.0, 1.0, (double) ((x - area.getX()) / juce::jmax (1.0f, area.getWidth())));
    knob.setValue (getCurrentRange().convertFrom0to1 (p, true), juce::sendNotificationSync);
    repaint();
}

double RangeComponent::getSkewForMiddle (double v, double start, double end)
{
    return std::log (0.5) / std::log ((v - start) / (end - start));
}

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
    const auto* raw = trimmed.toRawUTF8();
    char* rest = nullptr;
    const auto parsed = std::strtod (raw, &rest);
    const auto unit = juce::String (juce::CharPointer_UTF8 (rest)).trim();
    const auto isNumber = rest != raw && std::isfinite (parsed) && juce::CharacterFunctions::isDigit (trimmed.trimCharactersAtStart ("+-. ")[0])
                          && unit.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ%");
    const auto* p = knob.getParameter();
    const auto isValueName = p != nullptr && p->getValueNames().contains (trimmed);
    const auto v = knob.getValueFromText (trimmed);

    if ((! isNumber && ! isValueName) || ! std::isfinite (v))
        return refuse ("\"" + trimmed + "\" is no number");

    auto r = getCurrentRange();
    const auto start = r.rng.start, end = r.rng.end;

    switch (zone)
    {
        case Zone::Skew:
            if (! (start < v && v < end))
                return refuse ("The middle must lie between " + juce::String (start) + " and " + juce::String (end));

            r.rng.symmetricSkew = false;
            r.rng.skew = getSkewForMiddle (v, start, end);
            break;
        case Zone::Value:
            knob.setValue (v, juce::sendNotificationAsync);
            return juce::Result::ok();
        case Zone::Min:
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

    if (um != nullptr && result > 1)
        um->beginNewTransaction();

    auto current = getCurrentRange();

    switch (result)
    {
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

            if (name.isNotEmpty())
                presets.createPreset (name, current, RangePresets::noCentre);
            break;
        }
        case 4: applyRange (openRange, true); break;
        case 5: current.inverted = ! current.inverted; applyRange (current, true); break;
        case 6: current.rng.skew = 1.0; current.updateIdentity(); applyRange (current, true); break;
        case 7:
            for (auto source : ParameterSlider::getSourceParameterTrees (connectionTree))
                InvertibleParameterRange::storeInTree (current, source, um);
            break;
        case 8:
        {
            auto tree = knob.getParameterTree();
            tree.setProperty (ids::DefaultValue, tree[ids::Value], um);
            break;
        }
        default:
            if (result >= 9001 && result - 9001 < presets.getPresets().size())
                applyRange (presets.getPresets()[result - 9001].range, true);
            break;
    }

    repaint();
}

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
    juce::WeakReference<RangeComponent> self (this);
    juce::MessageManager::callAsync ([k, self] {
        if (auto* slider = dynamic_cast<ParameterSlider*> (k.getComponent()); slider != nullptr && self != nullptr)
            slider->closeRangeComponent (self.get());
    });
}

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
        spanStart *= 0.7;
        spanEnd = spanEnd * 0.7 + 0.3;
        repaint();

        if (std::abs (1.0 - (spanEnd - spanStart)) < 0.01)
        {
            spanStart = 0.0;
            spanEnd = 1.0;
            zooming = false;
            stopTimer();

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
    downPosition = e.position;

    if (e.mods.isShiftDown())
    {
        temporary = false;
        showTextEditor (getZone (e.position));
        return;
    }

    if (e.mods.isRightButtonDown())
    {
        juce::Component::SafePointer<RangeComponent> safe (this);
        createMenu().showMenuAsync ({}, [safe] (int result) {
            if (safe != nullptr)
                safe->handleMenuResult (result);
        });
        return;
    }

    if (auto* um = getUndoManager())
        um->beginNewTransaction();

    dragZone = getZone (e.position);
    originRange = getCurrentRange();

    if (dragZone == Zone::Value)
        setValueFromPosition (e.position.x);

    dragStart = spanStart;
    dragEnd = spanEnd;
    dragSkew = currentSkew = knob.getSkewFactor();
    repaint();
}

void RangeComponent::mouseDrag (const juce::MouseEvent& e)
{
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
        currentSkew = juce::jmax (0.001, dragSkew * std::pow (2.0, -dy / juce::jmax (1.0f, area.getHeight())));
        applyDragRange (false);
    }
    else if (dragZone == Zone::Min || dragZone == Zone::Max)
    {
        auto f = (double) juce::roundToInt (e.position.x - downPosition.x) / juce::jmax (1.0f, area.getWidth());

        if (e.mods.isCommandDown())
            f -= std::fmod (f, 0.25);

        const auto delta = (dragEnd - dragStart) * f;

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

    applyDragRange (true);

    if (dragZone == Zone::Min || dragZone == Zone::Max)
    {
        fadeOut = false;
        zooming = true;
        startTimer (30);
    }

    dragZone = Zone::None;
    repaint();
}

void RangeComponent::mouseEnter (const juce::MouseEvent&)
{
    if (dismissalStamp != 0)
    {
        dismissalStamp = 0;
        stopTimer();
    }
}

void RangeComponent::mouseExit (const juce::MouseEvent&)
{
    dragZone = Zone::None;

    if (temporary && ! isTimerRunning())
    {
        dismissalStamp = juce::jmax ((juce::uint32) 1, clock());
        startTimer (30);
    }

    repaint();
}

void RangeComponent::mouseMove (const juce::MouseEvent& e)
{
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
    resized();
    t.selectAll();
    t.grabKeyboardFocus();
}

void RangeComponent::textEditorReturnKeyPressed (juce::TextEditor& t)
{
    applyText (editMode, t.getText());
    postTextEditorRemoval();
}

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

void RangeComponent::paint (juce::Graphics& g)
{
    const auto area = getRangeArea();
    g.setColour (juce::Colour (0xff262626));
    g.fillRect (area);
    g.setColour (juce::Colour (0xff060609));
    g.drawRect (area, 1.0f);

    const auto bar = getBarArea (false), clamped = getBarArea (true);

    for (auto f : { 0.25f, 0.5f, 0.75f })
        g.fillRect (std::round (bar.getX() + bar.getWidth() * f), clamped.getY(), 1.0f, clamped.getHeight());

    // The curve of the range over the bar, filled up to the current value.
    const auto r = getCurrentRange();
    juce::Path curve;
    const auto steps = juce::jmax (8, (int) area.getWidth());

    for (int i = 0; i <= steps; ++i)
    {
        const auto t = (double) i / steps;
        const auto y = std::pow (t, 1.0 / juce::jmax (0.001, currentSkew));
        const auto p = juce::Point<float> (clamped.getX() + clamped.getWidth() * (float) t,
                                           clamped.getBottom() - clamped.getHeight() * (float) (r.inverted ? 1.0 - y : y));
        if (i == 0)
            curve.startNewSubPath (p);
        else
            curve.lineTo (p);
    }

    g.setColour (juce::Colour (0xff90ffb1).withAlpha (0.6f));
    g.strokePath (curve, juce::PathStrokeType (1.5f));

    const auto textColour = juce::Colour (0x9090ffb1).withAlpha (0.5f + (isMouseButtonDown() ? 0.2f : 0.0f) + (isMouseOver() ? 0.1f : 0.0f));
    g.setColour (textColour);
    g.setFont (14.0f);
    if (textField == nullptr)
        g.drawText (r.toText(), getLocalBounds().removeFromBottom (juce::jmin (getHeight(), 24)), juce::Justification::centred, true);
}

} // namespace nodeflow
