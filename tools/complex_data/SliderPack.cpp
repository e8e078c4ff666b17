/*
 * Shows the values of a SliderPackData as a row of vertical bars and turns mouse gestures over the
 * row into writes to that data. The mouse handlers set the child sliders; outside
 * callbackOnMouseUp mode a slider's synchronous callback writes the value on to the data, while
 * that mode and line drawing hand over a whole array on release. Changes coming from the data
 * return through the listener callbacks, which hop to the message thread and set the sliders
 * silently, so no loop arises. A new slider count or data object just raises rebuildPending, and
 * the next timer tick rebuilds the sliders. The same timer fades the flash overlays.
 */
#include "tools/complex_data/SliderPack.h"

#include "tools/events/CallOnMessageThreadSafe.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor
{

namespace
{
/** The code editor's face: the global look-and-feel resolves this family name to the
    embedded font. */
const juce::String codeFontName ("Source Code Pro");

// Turns NaN and infinity into 0, so that a broken value in the data reaches a slider as a plain
// number.
float finiteOrZero (double v)
{
    return std::isfinite (v) ? (float) v : 0.0f;
}

} // namespace

//==============================================================================
void SliderPack::LookAndFeelMethods::drawSliderPackBackground (juce::Graphics& g, SliderPack& s)
{
    const auto bg = s.findColour (juce::Slider::backgroundColourId);
    const auto bottom = bg.withBrightness (juce::jmin (1.0f, bg.getBrightness() * 0.8f));

    g.setGradientFill (juce::ColourGradient (bg, 0.0f, 0.0f, bottom, 0.0f, (float) s.getHeight(), false));
    g.fillRect (g.getClipBounds());
    g.setColour (s.findColour (juce::Slider::textBoxOutlineColourId));
    g.drawRect (s.getLocalBounds(), 1);
}

void SliderPack::LookAndFeelMethods::drawSliderPackFlashOverlay (juce::Graphics& g, SliderPack&, int, juce::Rectangle<int> area, float intensity)
{
    g.setColour (juce::Colours::white.withAlpha (juce::jlimit (0.0f, 1.0f, intensity)));
    g.fillRect (area);
}

void SliderPack::LookAndFeelMethods::drawSliderPackRightClickLine (juce::Graphics& g, SliderPack&, juce::Line<float> line)
{
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x99));
    g.drawLine (line, 1.0f);

    for (auto p : { line.getStart(), line.getEnd() })
    {
        const auto circle = juce::Rectangle<float> (4.0f, 4.0f).withCentre (p);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x99));
        g.drawEllipse (circle, 2.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
        g.fillEllipse (circle);
    }
}

void SliderPack::LookAndFeelMethods::drawSliderPackTextPopup (juce::Graphics& g, SliderPack& s, const juce::String& text)
{
    const juce::Font f (codeFontName, 14.0f, juce::Font::plain);
    const int w = (int) std::ceil (f.getStringWidthFloat (text));
    // The box is as wide as the text and ends at the pack's right edge, so a longer value grows to
    // the left.
    const auto box = juce::Rectangle<int> (s.getWidth() - w, 0, w, 18);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
    g.fillRect (box);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x66));
    g.drawRect (box, 1);
    g.setFont (f);
    g.setColour (juce::Colours::black);
    g.drawText (text, box, juce::Justification::centredRight, false);
}

//==============================================================================
juce::Rectangle<float> SliderPack::getBarArea (juce::Slider& s)
{
    return BiPolarSliderLookAndFeel::getVerticalBar (s);
}

void SliderPack::SliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                      float minSliderPos, float maxSliderPos,
                                                      const juce::Slider::SliderStyle style, juce::Slider& s)
{
    if (style == juce::Slider::LinearBarVertical)
        ++numBarsDrawn;

    BiPolarSliderLookAndFeel::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, s);
}

//==============================================================================
SliderPack::SliderPack (SliderPackData* d)
{
    ownData = new SliderPackData();

    // The colours are set before the sliders exist because rebuildSliders copies them from the
    // pack into each slider.
    setColour (juce::Slider::backgroundColourId, juce::Colour (0x22000000));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x33));
    setColour (juce::Slider::thumbColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x99));

    // Without data from the caller the pack shows its own object, which gets its default slider
    // count here. With a caller's object, ownData stays unconnected and its count is left alone.
    if (d == nullptr)
    {
        d = ownData.get();
        ownData->setNumSliders (defaultNumSliders);
    }

    // Must come before the look-and-feel is installed: rebuildSliders returns without making a
    // slider while data is null.
    data = d;
    d->addListener (this);

    // The look-and-feel's own installation builds the sliders.
    setSpecialLookAndFeel (new SliderLookAndFeel(), true);
}

SliderPack::~SliderPack()
{
    // Cleared first, so weak references to the pack already read null while the rest is torn down.
    masterReference.clear();
    stopTimer();

    if (auto* d = data.get())
        d->removeListener (this);

    // The sliders take their look-and-feel from the pack, their parent, so they are deleted before
    // it is detached.
    sliders.clear();
    setLookAndFeel (nullptr);
}

//==============================================================================
void SliderPack::setComplexDataUIBase (ComplexDataUIBase* newData)
{
    auto* d = dynamic_cast<SliderPackData*> (newData);

    // Null, an object of another type and the data already shown are ignored, and the pack stays
    // connected as it was.
    if (d == nullptr || d == data.get())
        return;

    if (auto* old = data.get())
        old->removeListener (this);

    data = d;
    // The sliders keep the old count and values until the next timer tick, which sees this flag
    // and rebuilds them from the new data.
    rebuildPending = true;
    startTimer (timerIntervalMilliseconds);
    d->addListener (this);
}

// Registers the listener with the data object shown at this moment, not with the pack.
// setComplexDataUIBase moves just the pack's own registration to a new object.
void SliderPack::addListener (SliderPackData::Listener* l)
{
    if (auto* d = data.get())
        d->addListener (l);
}

void SliderPack::updateSliders()
{
    auto* d = data.get();

    if (d == nullptr)
        return;

    // Set without notification: a callback would run sliderValueChanged and write the value
    // straight back to the data it came from.
    for (int i = 0; i < sliders.size(); ++i)
        sliders.getUnchecked (i)->setValue (finiteOrZero (d->getValue (i)), juce::dontSendNotification);

    if (getWidth() > 0)
        resized();
}

void SliderPack::setSpecialLookAndFeel (juce::LookAndFeel* laf, bool shouldOwn)
{
    EditorBase::setSpecialLookAndFeel (laf, shouldOwn);
    // rebuildSliders keeps existing sliders and adds just the missing ones, so they are cleared
    // here to have them all made anew under the new look-and-feel.
    sliders.clear();
    rebuildSliders();
}

// Takes the slider borders as fractions of the pack's width, one more than there are sliders:
// three sliders need four numbers, such as 0, 0.25, 0.5, 1. Anything but an array leaves the list
// empty, which brings back equal widths.
void SliderPack::setSliderWidths (const juce::var& borders)
{
    sliderWidths.clearQuick();

    if (auto* a = borders.getArray())
        sliderWidths.addArray (*a);

    resized();
}

void SliderPack::setFlashActive (bool shouldFlash)
{
    if (auto* d = data.get())
        d->setFlashActive (shouldFlash);
}

void SliderPack::setShowValueOverlay (bool shouldShow)
{
    if (auto* d = data.get())
        d->setShowValueOverlay (shouldShow);
}

void SliderPack::setColourAndUpdate (int colourId, juce::Colour c)
{
    setColour (colourId, c);
    // Each slider holds its own copy of the colours, so a change on the pack alone would not reach
    // the bars.
    passColoursToSliders();
    repaint();
}

double SliderPack::getValue (int index) const
{
    auto* d = data.get();
    return d != nullptr ? (double) d->getValue (index) : 0.0;
}

juce::String SliderPack::getPopupText() const
{
    auto* d = data.get();
    const double step = d != nullptr ? d->getStepSize() : 0.01;
    // The number of decimals follows the step size: 0.01 has a log10 of -2 and gives 2 decimals,
    // 10 gives -1 and is held at 0. A step that is zero, negative or not finite falls back to 2.
    // With step 0.01, index 3, value 0.5 and suffix " dB" the popup reads "3: 0.50 dB ".
    const int decimals = step > 0.0 && std::isfinite (step) ? juce::jmax (0, (int) -std::round (std::log10 (step))) : 2;
    const auto value = decimals > 0 ? juce::String (currentValue, decimals) : juce::String (juce::roundToInt (currentValue));
    return juce::String (currentSliderIndex) + ": " + value + suffix + " ";
}

float SliderPack::getFlashAlpha (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, flashAlphas.size()) ? flashAlphas.getUnchecked (index) : 0.0f;
}

//==============================================================================
SliderPack::LookAndFeelMethods* SliderPack::getPackLookAndFeel()
{
    // Null when the current look-and-feel does not implement the pack's drawing methods; paint and
    // paintOverChildren then draw nothing.
    return dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel());
}

// The button, drag and double-click handlers use data and index the sliders without further
// checks, so they must call this first.
bool SliderPack::ignoresMouse() const
{
    return ! isEnabled() || data == nullptr || sliders.isEmpty();
}

bool SliderPack::hasUsableBorders() const
{
    // Tested at each use rather than when the list is set: after a change of the slider count the
    // pack falls back to equal widths until a list of matching length arrives. A single entry that
    // is not a finite number also rejects the whole list.
    if (sliderWidths.size() != sliders.size() + 1)
        return false;

    for (const auto& b : sliderWidths)
        if (! (b.isDouble() || b.isInt() || b.isInt64()) || ! std::isfinite (quor::parser_text::toDouble (b)))
            return false;

    return true;
}

int SliderPack::getSliderIndexForX (float x) const
{
    const int count = sliders.size();

    if (count == 0)
        return -1;

    // The position is held just below 1 so that the right edge still belongs to a slider: with 8
    // sliders, x at the full width gives floor (7.992) = 7. In a 400 pixel pack x = 130 gives
    // 0.325 * 8 = 2.6, slider 2.
    const float p = getWidth() > 0 ? juce::jlimit (0.0f, 0.999f, x / (float) getWidth()) : 0.0f;

    if (! hasUsableBorders())
        return juce::jlimit (0, count - 1, (int) std::floor ((float) count * p));

    // Finds the first slider whose right border is at or beyond p, which relies on ascending
    // borders. With 0, 0.25, 0.5, 1 and p = 0.3, slider 0 ends at 0.25 and is passed over, slider
    // 1 ends at 0.5 and is returned.
    for (int i = 0; i < count; ++i)
        if (p <= (float) quor::parser_text::toDouble (sliderWidths.getReference (i + 1)))
            return i;

    return 0;
}

double SliderPack::valueForY (juce::Slider& s, float y) const
{
    const float h = (float) getHeight();
    // y grows downwards, so the top edge is the maximum: at height 100, y = 25 gives 0.75 of the
    // slider's length. Positions outside the pack are held at its ends, and a pack without height
    // gives the minimum.
    const double proportion = h > 0.0f ? juce::jlimit (0.0, 1.0, (double) ((h - y) / h)) : 0.0;
    return s.proportionOfLengthToValue (proportion);
}

// Brings the sliders in line with the data's count, range and step. Sliders that still fit are
// kept, surplus ones are removed from the end and missing ones appended, then ranges and colours
// are applied before the values.
void SliderPack::rebuildSliders()
{
    auto* d = data.get();

    if (d == nullptr)
        return;

    const int count = d->getNumSliders();
    flashAlphas.clearQuick();
    // One entry per slider, as paintOverChildren requires before it draws flashes. A rebuild ends
    // any flash in progress.
    flashAlphas.insertMultiple (0, 0.0f, count);

    while (sliders.size() > count)
        sliders.removeLast();

    const auto range = d->getRange();
    // A range without extent (min equal to max) still needs one for the sliders.
    const double end = range.getEnd() > range.getStart() ? range.getEnd() : range.getStart() + 1.0;
    // A step that is not positive, or not smaller than the range, becomes 0, which a juce::Slider
    // treats as continuous. A range of 0..0.5 with a step of 1, for example, has no step.
    const double step = d->getStepSize() > 0.0 && d->getStepSize() < end - range.getStart() ? d->getStepSize() : 0.0;

    while (sliders.size() < count)
    {
        auto* s = sliders.add (new juce::Slider (juce::String (sliders.size())));
        // The pack handles the mouse itself, because one drag has to paint across many sliders; a
        // slider that took the click would keep the whole drag.
        s->setInterceptsMouseClicks (false, false);
        s->addListener (this);
        s->setSliderStyle (juce::Slider::LinearBarVertical);
        s->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        addAndMakeVisible (s);
    }

    // Kept sliders need the new range too, and it must be in place before updateSliders, since a
    // slider clamps its value to its range.
    for (auto* s : sliders)
        s->setRange (range.getStart(), end, step);

    passColoursToSliders();
    updateSliders();
}

void SliderPack::passColoursToSliders()
{
    for (auto* s : sliders)
    {
        s->setColour (juce::Slider::backgroundColourId, findColour (juce::Slider::backgroundColourId));
        s->setColour (juce::Slider::thumbColourId, findColour (juce::Slider::thumbColourId));
        s->setColour (juce::Slider::trackColourId, findColour (juce::Slider::trackColourId));
        // The pack's background already draws the outline, so the sliders' own outlines are made
        // invisible.
        s->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    }
}

// Opens a new undo transaction, so that the changes recorded during one gesture are undone
// together and apart from the previous gesture's.
void SliderPack::beginGesture()
{
    if (auto* d = data.get())
        if (auto* um = d->getUndoManager (true))
            um->beginNewTransaction();
}

void SliderPack::repaintSlider (int index)
{
    // The array's index operator returns null for an index out of range, so callers may pass -1
    // for "no slider".
    if (auto* s = sliders[index])
        repaint (s->getBounds());

    // The popup shows the current slider's value, so its corner is stale whenever a slider
    // changes.
    if (! popupArea.isEmpty())
        repaint (popupArea);
}

//==============================================================================
void SliderPack::resized()
{
    const int w = getWidth(), h = getHeight();
    popupArea = { w - juce::jmin (w, 100), 0, juce::jmin (w, 100), juce::jmin (h, 40) };

    const int count = sliders.size();

    if (count == 0)
        return;

    if (hasUsableBorders())
    {
        // Each slider starts where the previous one ended, so rounding leaves no gaps: borders 0,
        // 0.25, 1 in 200 pixels give widths 50 and 150. A slider raised to the minimum width
        // pushes the following ones to the right.
        int x = 0;

        for (int i = 0; i < count; ++i)
        {
            const double span = quor::parser_text::toDouble (sliderWidths.getReference (i + 1)) - quor::parser_text::toDouble (sliderWidths.getReference (i));
            int width = juce::roundToInt (span * (double) w);

            if (width < 6)
                width = minBorderSliderWidth;

            sliders.getUnchecked (i)->setBounds (x, 0, width, h);
            x += width;
        }

        return;
    }

    const float sliderWidth = (float) w / (float) count;
    // No column is at -1, so slider 0 counts as the first of its column.
    int lastX = -1;

    for (int i = 0; i < count; ++i)
    {
        const float pos = (float) i * sliderWidth;
        const int x = (int) std::floor (pos);
        // The right edge is rounded down and one pixel is left free as a gap. With 10 pixels and 4
        // sliders, each is 2.5 wide: slider 1 starts at 2 and gets floor (0.5 + 2.5) - 1 = 2
        // pixels, and slider 2 starts at 5. With 100 pixels and 200 sliders, slider 0 takes column
        // 0 and slider 1, in the same column, gets width 0.
        int width = (int) std::floor (pos - std::floor (pos) + sliderWidth) - 1;

        // Narrower than the gap: the first slider of a pixel column inside the pack takes
        // the column, the others of that column are not drawn.
        if (width < 1)
            width = x != lastX && x < w ? 1 : 0;

        lastX = x;
        sliders.getUnchecked (i)->setBounds (x, 0, width, h);
    }
}

void SliderPack::paint (juce::Graphics& g)
{
    if (auto* laf = getPackLookAndFeel())
        laf->drawSliderPackBackground (g, *this);
}

void SliderPack::paintOverChildren (juce::Graphics& g)
{
    auto* laf = getPackLookAndFeel();
    auto* d = data.get();

    if (laf == nullptr || d == nullptr)
        return;

    // The sizes differ when no alpha list matches the present sliders, and flashes are then left
    // out. With the timer stopped there is no fade left to show.
    if (flashAlphas.size() == sliders.size() && isTimerRunning() && d->isFlashActive())
    {
        for (int i = 0; i < sliders.size(); ++i)
        {
            const float intensity = flashAlphas.getUnchecked (i);

            if (intensity <= 0.0f)
                continue;

            auto* s = sliders.getUnchecked (i);
            // The bar is given in the slider's coordinates and is moved into the pack's, where
            // this method draws.
            const auto bar = getBarArea (*s).translated ((float) s->getX(), (float) s->getY());
            laf->drawSliderPackFlashOverlay (g, *this, i, bar.toNearestInt(), intensity);
        }
    }

    // While a line is being drawn it replaces the value popup. A click that has not moved yet
    // shows nothing.
    if (drawingLine && lineStart != lineEnd)
    {
        laf->drawSliderPackRightClickLine (g, *this, { lineStart, lineEnd });
        return;
    }

    if ((isDragging || shiftHover) && d->isValueOverlayShown() && juce::isPositiveAndBelow (currentSliderIndex, sliders.size()))
        laf->drawSliderPackTextPopup (g, *this, getPopupText());
}

//==============================================================================
void SliderPack::mouseMove (const juce::MouseEvent& e)
{
    if (sliders.isEmpty())
        return;

    const int index = getSliderIndexForX (e.position.x);
    // Holding shift shows the value under the mouse without a button pressed; mouseExit ends it.
    shiftHover = e.mods.isShiftDown();

    if (shiftHover)
    {
        currentSliderIndex = index;
        currentValue = getValue (index);
        repaint();
    }

    if (index != hoveredSliderIndex)
    {
        repaintSlider (hoveredSliderIndex);
        repaintSlider (index);
        hoveredSliderIndex = index;
    }
}

void SliderPack::mouseExit (const juce::MouseEvent&)
{
    isDragging = false;
    shiftHover = false;
    hoveredSliderIndex = -1;
    repaint();
}

void SliderPack::mouseDown (const juce::MouseEvent& e)
{
    if (ignoresMouse())
        return;

    beginGesture();

    const int index = getSliderIndexForX (e.position.x);
    auto* s = sliders[index];
    const bool modifier = e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isAltDown();

    // The target is chosen once per click from the clicked slider and then painted over every
    // slider the drag touches. In a range of 0..1 a plain click turns 0 into 1, 0.5 into 1 and
    // anything else into 0; with a modifier, 0.5 becomes 0 and other values become 0.5.
    if (toggleMode)
    {
        const double min = s->getMinimum(), max = s->getMaximum();
        const double mid = min + (max - min) / 2.0;
        const double v = s->getValue();

        if (v == min)
            toggleValue = modifier ? mid : max;
        else if (! modifier)
            toggleValue = v == mid ? max : min;
        else
            toggleValue = v != mid ? mid : min;
    }

    if (e.mods.isRightButtonDown() || e.mods.isCtrlDown())
    {
        // Line mode writes nothing until the button is released, when applyLine sets the sliders
        // along the line.
        drawingLine = true;
        lineStart = lineEnd = e.position;
    }
    else
    {
        drawingLine = false;
        lineStart = lineEnd = {};

        if (! callbackOnMouseUp)
            data->setDisplayedIndex (index);

        const double value = toggleMode ? toggleValue : valueForY (*s, e.position.y);
        isDragging = true;
        currentSliderIndex = index;
        // A synchronous notification runs sliderValueChanged before this returns, so the data is
        // already written. In callbackOnMouseUp mode just the slider moves, and mouseUp delivers
        // the values.
        s->setValue (value, callbackOnMouseUp ? juce::dontSendNotification : juce::sendNotificationSync);
        // Read back because the slider may have snapped the value to its step or range.
        currentValue = s->getValue();
        lastDragIndex = index;
        lastDragValue = (float) currentValue;
    }

    repaint();
}

void SliderPack::mouseDrag (const juce::MouseEvent& e)
{
    if (ignoresMouse())
        return;

    const auto bounds = getLocalBounds().toFloat();

    if (drawingLine)
    {
        // Repaints the old line's area, and below the new one's. The margin covers the circles at
        // the ends, which reach beyond the line itself.
        repaint (juce::Rectangle<float> (lineStart, lineEnd).expanded (5.0f).toNearestInt());
        auto end = bounds.getConstrainedPoint (e.position);

        // Shift keeps the line horizontal at the height where it began.
        if (e.mods.isShiftDown())
            end.y = lineStart.y;

        lineEnd = end;
        repaint (juce::Rectangle<float> (lineStart, lineEnd).expanded (5.0f).toNearestInt());
        return;
    }

    const int count = sliders.size();
    const int index = juce::jlimit (0, count - 1, getSliderIndexForX (e.position.x));
    const float y = juce::jlimit (0.0f, bounds.getHeight(), e.position.y);
    auto* s = sliders.getUnchecked (index);
    const double value = toggleMode ? toggleValue : valueForY (*s, y);
    const auto notification = callbackOnMouseUp ? juce::dontSendNotification : juce::sendNotificationSync;

    repaintSlider (currentSliderIndex);
    isDragging = true;
    currentSliderIndex = index;
    s->setValue (value, notification);
    currentValue = s->getValue();
    repaintSlider (index);

    // A fast drag can skip sliders between two mouse events, and these are filled in on a straight
    // line. From slider 2 at 0.2 to slider 6 at 1.0, sliders 3, 4 and 5 get 0.4, 0.6 and 0.8;
    // slider 2 receives its own value again and slider 6 was set above.
    if (lastDragIndex >= 0 && std::abs (index - lastDragIndex) > 1)
    {
        const int lo = juce::jmin (index, lastDragIndex), hi = juce::jmax (index, lastDragIndex);
        const double loValue = lo == index ? currentValue : (double) lastDragValue;
        const double hiValue = hi == index ? currentValue : (double) lastDragValue;

        for (int i = lo; i < hi; ++i)
        {
            const double alpha = (double) (i - lo) / (double) (hi - lo);
            sliders.getUnchecked (i)->setValue (loValue + alpha * (hiValue - loValue), notification);
            repaintSlider (i);
        }
    }

    lastDragIndex = index;
    lastDragValue = (float) currentValue;
}

void SliderPack::mouseUp (const juce::MouseEvent&)
{
    if (ignoresMouse())
        return;

    isDragging = false;

    if (drawingLine)
    {
        applyLine();
        return;
    }

    if (callbackOnMouseUp)
    {
        juce::Array<float> values;

        for (auto* s : sliders)
            values.add ((float) s->getValue());

        // Sends the state after the whole gesture in one call; the drag itself changed the sliders
        // silently.
        data->setFromFloatArray (values, juce::sendNotificationAsync, true);
    }

    repaint();
}

// Writes the drawn line into the data as one array holding a value for each slider, so it must
// have an entry even for sliders the line does not touch.
void SliderPack::applyLine()
{
    const juce::Line<float> line (lineStart, lineEnd);
    const float left = juce::jmin (lineStart.x, lineEnd.x), right = juce::jmax (lineStart.x, lineEnd.x);
    juce::Array<float> values;

    for (int i = 0; i < sliders.size(); ++i)
    {
        auto* s = sliders.getUnchecked (i);
        const float sliderLeft = (float) s->getX(), sliderRight = (float) s->getRight();
        // A slider of width 0 shares its pixel column with a drawn one, so it is tested by its
        // position alone and still receives the line's value.
        const bool crosses = s->getWidth() > 0 ? (left < sliderRight && sliderLeft <= right) : (sliderLeft >= left && sliderLeft <= right);

        // Sliders off the line keep the data's value (the sliders may not have heard of an
        // undo yet when the data has no updater).
        if (! crosses)
        {
            values.add (data->getValue (i));
            continue;
        }

        // The line's height at the slider's centre (held at its end beyond the line).
        const float cx = juce::jlimit (left, right, (sliderLeft + sliderRight) * 0.5f);
        // Signed differences make this work for lines drawn in either direction. From (0, 100) to
        // (200, 0), a slider centred at 50 gets y = 100 - 100 * 50 / 200 = 75, a quarter of the
        // range at height 100. A vertical line or a click without movement uses the end point's
        // height and avoids dividing by zero.
        const float y = right > left ? lineStart.y + (lineEnd.y - lineStart.y) * (cx - lineStart.x) / (lineEnd.x - lineStart.x)
                                     : lineEnd.y;
        values.add ((float) valueForY (*s, y));
    }

    drawingLine = false;
    lineStart = lineEnd = {};
    data->setFromFloatArray (values, juce::sendNotificationAsync, true);
    // The notification above is asynchronous, so the sliders are refreshed from the data at once.
    updateSliders();
    repaint();
}

void SliderPack::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (ignoresMouse() || toggleMode)
        return;

    auto* d = data.get();
    const int count = sliders.size();

    // With shift, all sliders return to the data's default value, otherwise just the clicked one.
    // The undo transaction was opened by the mouseDown that came before.
    if (e.mods.isShiftDown())
    {
        for (int i = 0; i < count; ++i)
            d->setValue (i, d->getDefaultValue(), juce::sendNotificationAsync, false);
    }
    else
    {
        const float p = getWidth() > 0 ? (float) juce::roundToInt (e.position.x) / (float) getWidth() : 0.0f;
        const int index = juce::jlimit (0, count - 1, (int) std::floor (p * (float) count));
        d->setValue (index, d->getDefaultValue(), juce::sendNotificationAsync, false);
    }

    updateSliders();
    repaint();
}

//==============================================================================
void SliderPack::sliderValueChanged (juce::Slider* s)
{
    auto* d = data.get();
    const int index = sliders.indexOf (s);

    if (d == nullptr || index < 0)
        return;

    // In toggle mode the chosen target is written as it is, not the value the slider may have
    // snapped it to.
    const double value = toggleMode ? toggleValue : s->getValue();

    if (callbackOnMouseUp)
        d->setValue (index, (float) value, juce::dontSendNotification, false);
    else
        d->setValue (index, (float) value, juce::sendNotificationSync, true);
}

// An index that names a slider updates that one; any other, such as -1, updates them all. The
// sliders are set silently, so nothing is written back.
void SliderPack::syncSlidersWithData (int index)
{
    auto* current = data.get();

    if (current == nullptr)
        return;

    const bool one = juce::isPositiveAndBelow (index, sliders.size());

    for (int i = one ? index : 0; i < (one ? index + 1 : sliders.size()); ++i)
    {
        auto* s = sliders.getUnchecked (i);
        const double v = finiteOrZero (current->getValue (i));

        if (s->getValue() != v)
            s->setValue (v, juce::dontSendNotification);
    }
}

void SliderPack::onValuesChanged (SliderPackData* d, int index)
{
    // A late call from a data object that has since been replaced must not change the sliders of
    // the new one.
    if (d == nullptr || d != data.get())
        return;

    // Only the message thread touches the sliders. A change of one value looks at that
    // slider alone, so painting across a large pack stays linear.
    callOnMessageThreadSafe (this, [index] (SliderPack& pack) { pack.syncSlidersWithData (index); });
}

void SliderPack::onSliderCountChanged (SliderPackData*)
{
    // Set before the timer starts, so the first tick finds it. Several count changes before that
    // tick end in a single rebuild.
    rebuildPending = true;

    callOnMessageThreadSafe (this, [] (SliderPack& pack) { pack.startTimer (timerIntervalMilliseconds); });
}

void SliderPack::onDisplayedIndexChanged (SliderPackData*, int index)
{
    // The channel repeats the display index after every synchronous event: only a new index
    // refreshes all sliders (value changes reach them through onValuesChanged), so painting
    // across a large pack does not touch every slider per value.
    callOnMessageThreadSafe (this, [index] (SliderPack& pack) {
        if (index == pack.lastDisplayedIndex)
            return;

        pack.syncSlidersWithData (-1);
        pack.lastDisplayedIndex = index;

        // An index outside the pack is still remembered above, but it starts no flash.
        if (juce::isPositiveAndBelow (index, pack.flashAlphas.size()))
        {
            pack.flashAlphas.set (index, flashStart);
            pack.startTimer (timerIntervalMilliseconds);
        }
    });
}

void SliderPack::timerCallback()
{
    auto* d = data.get();

    if (d == nullptr)
        return;

    // A pending rebuild takes the tick for itself. It resets the flash alphas to 0, so no fade is
    // left and the timer can stop.
    if (rebuildPending)
    {
        rebuildSliders();
        rebuildPending = false;
        stopTimer();
        return;
    }

    if (! d->isFlashActive())
        return;

    bool lowered = false;

    for (auto& a : flashAlphas)
    {
        if (a > 0.0f)
        {
            a -= flashStep;
            a = a < 1.0e-4f ? 0.0f : a; // no float residue after the last step
            lowered = true;
        }
    }

    // The tick that brings the last alpha to 0 still repaints, which removes the overlay from the
    // screen; the next one finds nothing to lower and stops the timer.
    if (lowered)
        repaint();
    else
        stopTimer();
}

} // namespace quor
