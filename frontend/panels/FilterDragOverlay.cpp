/*
 * Lets the user edit a curve EQ on its response graph: handles set frequency and gain, the wheel
 * or a shift-drag sets Q, and clicks and menus add, remove or switch bands. Handle gestures go to
 * setBandAttribute, which writes to the EQ directly or through an undo manager and then moves the
 * handles to the EQ's values. Changes reported by the EQ arrive in otherChange, which rebuilds the
 * handles when the band count differs, while a timer refreshes curves and spectrum. The EQ can
 * disappear, so methods fetch it with getEq and cope with null.
 */
#include "frontend/panels/FilterDragOverlay.h"
#include "tools/text/ParserTextCheck.h"

#include "components/floating_tiles/FloatingTile.h"
#include "core/main_controller/MainController.h"
#include "core/processors/UndoableControlEvent.h"

#include <cmath>

namespace quor
{

namespace
{
// The position of a name is the value of the band's Type attribute and the menu id less 8000; in
// lower case with hyphens, the name is also the key of its icon in createPath. Reordering changes
// which type a menu entry sets, and a renamed entry loses its icon.
const juce::StringArray& bandTypeNames()
{
    static const juce::StringArray names { "Low Pass", "High Pass", "Low Shelf", "High Shelf", "Peak" };
    return names;
}

/** The Q range of the shift-drag: 0.3 .. 9 with 1.0 in the middle. */
juce::NormalisableRange<double> qDragRange()
{
    juce::NormalisableRange<double> r (0.3, 9.0);
    // juce::NormalisableRange raises the linear proportion to the power of skew. Q 1.0 lies at 0.7
    // / 8.7, about 0.08, of the way from 0.3 to 9, and 0.08 to the power 0.275 is about 0.5, which
    // puts it in the middle.
    r.skew = std::log (0.5) / std::log (0.7 / 8.7);
    return r;
}

bool isRightOrCtrl (const juce::MouseEvent& e)
{
    return e.mods.isRightButtonDown() || e.mods.isCtrlDown();
}

FloatingTileContent* createFilterDragPanel (FloatingTile* parent)
{
    return new FilterDragOverlay::Panel (parent);
}

const PanelPropertyTable& dragPanelProperties()
{
    static const PanelPropertyTable table (FilterDragOverlay::Panel::AllowFilterResizing,
                                           { { "AllowFilterResizing", true },
                                             { "AllowDynamicSpectrumAnalyser", 0 },
                                             { "UseUndoManager", false },
                                             { "ResetOnDoubleClick", false },
                                             { "AllowContextMenu", true },
                                             { "GainRange", 24.0 } });
    return table;
}
} // namespace

//==============================================================================
juce::Path FilterDragOverlay::Factory::createPath (const juce::String& id)
{
    // Small outlines of each filter shape over a 20 x 10 box: the response's silhouette.
    juce::Path p;
    // Ids are expected in the form that fillPopupMenu makes, such as low-shelf from Low Shelf. An
    // id that matches none of the shapes yields an empty path.
    const auto name = sanitiseId (id);

    if (name == "low-pass")
    {
        p.startNewSubPath (0, 2);
        p.lineTo (12, 2);
        p.quadraticTo (16, 2, 20, 10);
    }
    else if (name == "high-pass")
    {
        p.startNewSubPath (0, 10);
        p.quadraticTo (4, 2, 8, 2);
        p.lineTo (20, 2);
    }
    else if (name == "low-shelf")
    {
        p.startNewSubPath (0, 2);
        p.lineTo (7, 2);
        p.lineTo (13, 8);
        p.lineTo (20, 8);
    }
    else if (name == "high-shelf")
    {
        p.startNewSubPath (0, 8);
        p.lineTo (7, 8);
        p.lineTo (13, 2);
        p.lineTo (20, 2);
    }
    else if (name == "peak")
    {
        p.startNewSubPath (0, 8);
        p.lineTo (6, 8);
        // The control point at y -4 lies above the box, but the curve itself peaks at y 2: 0.25 *
        // 8 + 0.5 * -4 + 0.25 * 8.
        p.quadraticTo (10, -4, 14, 8);
        p.lineTo (20, 8);
    }

    return p;
}

//==============================================================================
FilterDragOverlay::FFTDisplay::FFTDisplay (FilterDragOverlay& owner) : overlay (owner)
{
    setColour (13, juce::Colour (0x99ffffff));
}

juce::Colour FilterDragOverlay::FFTDisplay::getColourForAnalyserBase (int colourId)
{
    switch (colourId)
    {
        case 12: return juce::Colours::transparentBlack;
        case 13: return findColour (13);
        case 14: return juce::Colour (0x33ffffff);
        default: return juce::Colour (0xff0000ff);
    }
}

void FilterDragOverlay::FFTDisplay::paint (juce::Graphics& g)
{
    auto* eq = overlay.getEq();
    auto* buffer = getRingBuffer();

    if (eq != nullptr && buffer != nullptr && buffer->isActive() && ! eq->isBypassed())
        drawSpectrum (g);
}

//==============================================================================
FilterDragOverlay::FilterDragComponent::FilterDragComponent (FilterDragOverlay& owner, int bandIndex)
    : overlay (owner), index (bandIndex)
{
    setSize (handleSize, handleSize);
}

void FilterDragOverlay::FilterDragComponent::setSelected (bool shouldBeSelected)
{
    selected = shouldBeSelected;
    hover = false;
    down = false;

    // Hover and down are worked out afresh from the pointers now on the handle. A dragging pointer
    // sets both, a touch or pen that is not dragging sets hover only, and a mouse that merely
    // rests here sets neither.
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
    {
        if (source.getComponentUnderMouse() != this)
            continue;

        hover = hover || source.isDragging() || ! source.isMouse();
        down = down || source.isDragging();
    }

    repaint();
}

void FilterDragOverlay::FilterDragComponent::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    // The overlay draws the handles in paintOverChildren, so it is the overlay that has to be
    // repainted.
    overlay.repaint();
}

void FilterDragOverlay::FilterDragComponent::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    overlay.repaint();
}

void FilterDragOverlay::FilterDragComponent::mouseDown (const juce::MouseEvent& e)
{
    if (overlay.getEq() == nullptr)
        return;

    // The shift-drag adds its distance to this value, not to the current Q, so repeated drag
    // events do not pile up.
    qAtMouseDown = overlay.getBandValue (index, CurveEq::Q);

    if (! isRightOrCtrl (e))
    {
        down = true;
        overlay.selectBand (index, juce::sendNotificationSync);
        dragger.startDraggingComponent (this, e);
        overlay.setBandAttribute (CurveEq::Enabled, index, 1.0f);
        overlay.repaint();
        overlay.updateEnabledStates();
        return;
    }

    if (overlay.allowContextMenu)
    {
        down = false;
        hover = false;
        // getDragData reports neither hover nor drag while menuOpen is set, so the handle is not
        // drawn as active beneath its menu.
        menuOpen = true;
        overlay.repaint();

        juce::PopupMenu m;
        m.setLookAndFeel (&overlay.popupLookAndFeel);
        overlay.fillPopupMenu (m, index);
        // The handle may be deleted while the menu is up, for instance when a change of the band
        // count makes rebuildHandles clear them all. Then neither index nor overlay can be read
        // any more.
        juce::Component::SafePointer<FilterDragComponent> safeThis (this);
        const int result = overlay.showMenu (m, this);

        if (safeThis == nullptr)
            return;

        if (result != 0)
            overlay.popupMenuAction (result, index);

        // Deleting the band in popupMenuAction can rebuild the handles and take this one with it,
        // so the pointer is checked again before members are written.
        if (safeThis != nullptr)
        {
            menuOpen = false;
            hover = isMouseOver();
        }
    }
    else
    {
        overlay.setBandAttribute (CurveEq::Enabled, index, 1.0f - overlay.getBandValue (index, CurveEq::Enabled));
        overlay.repaint();
        overlay.updateEnabledStates();
    }
}

void FilterDragOverlay::FilterDragComponent::mouseDrag (const juce::MouseEvent& e)
{
    auto* eq = overlay.getEq();

    if (eq == nullptr || isRightOrCtrl (e))
        return;

    if (e.mods.isShiftDown())
    {
        const int dy = juce::roundToInt (e.position.y - e.mouseDownPosition.y);
        // The drag distance as a share of the overlay's height. In an overlay 200 pixels high, 50
        // pixels down from Q 1.0 at 0 dB gives 0.5 + 0.25 = 0.75 of the range, a Q of about 3.4.
        // For a band with negative gain the sign flips, so dragging up raises Q.
        auto p = (double) dy / juce::jmax (1, overlay.getHeight());

        if (overlay.getBandValue (index, CurveEq::Gain) < 0.0f)
            p = -p;

        const auto range = qDragRange();
        // The starting Q is limited to the range first because the wheel can leave it at 0.1,
        // below the 0.3 where this range begins.
        const auto proportion = juce::jlimit (0.0, 1.0, range.convertTo0to1 (juce::jlimit (0.3, 9.0, (double) qAtMouseDown)) + p);
        overlay.setBandAttribute (CurveEq::Q, index, (float) range.convertFrom0to1 (proportion));
        return;
    }

    down = true;
    hover = true;

    if (! dragStarted)
    {
        dragStarted = true;

        if (! overlay.allowFilterResizing)
            overlay.setBandAttribute (CurveEq::Enabled, index, 1.0f);

        dragger.startDraggingComponent (this, e.withNewPosition (e.mouseDownPosition));
    }

    dragger.dragComponent (this, e, &overlay.constrainer);

    const auto W = (double) overlay.filterGraph.getWidth();
    // The handle's centre in the graph's coordinates. Both values are read before the writes
    // below, because setBandAttribute ends in positionHandles: after the Freq write the handle
    // stands at the height of the old gain again.
    const auto cx = getX() + getWidth() / 2.0 - offset;
    const auto cy = getY() + getHeight() / 2.0 - offset;
    // The inverse of frequencyToX: the axis is logarithmic with a margin of 2.5 pixels on each
    // side, hence the width less 5. The middle of the graph gives the geometric mean of the two
    // limits.
    auto f = minFrequency * std::pow (maxFrequency / minFrequency, (cx - 2.5) / juce::jmax (1.0, W - 5.0));
    f = juce::jlimit (minFrequency, maxFrequency, f);

    overlay.setBandAttribute (CurveEq::Freq, index, (float) f);
    overlay.setBandAttribute (CurveEq::Gain, index, (float) overlay.yToGain ((float) cy));
}

void FilterDragOverlay::FilterDragComponent::mouseUp (const juce::MouseEvent&)
{
    down = false;
    dragStarted = false;
    overlay.selectBand (-1, juce::sendNotificationSync);
}

void FilterDragOverlay::FilterDragComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    if (overlay.getEq() == nullptr)
        return;

    if (overlay.resetOnDoubleClick)
    {
        overlay.setBandAttribute (CurveEq::Gain, index, 0.0f);
        overlay.setBandAttribute (CurveEq::Enabled, index, 0.0f);
    }
    else if (! overlay.allowFilterResizing)
    {
        overlay.setBandAttribute (CurveEq::Enabled, index, 1.0f - overlay.getBandValue (index, CurveEq::Enabled));
    }

    overlay.updateEnabledStates();
}

void FilterDragOverlay::FilterDragComponent::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (overlay.getEq() == nullptr)
        return;

    auto d = 4.0 * wheel.deltaY;

    // Above unity gain (0 dB) the wheel turns the other way.
    if (overlay.getBandValue (index, CurveEq::Gain) > 0.0f)
        d = -d;

    // Limits one wheel event to 30 percent either way. At 0 dB a deltaY of 0.05 gives the factor
    // 1.2, and 0.2 gives 1.3 instead of 1.8; above 0 dB, 0.05 gives 0.8.
    const auto factor = juce::jlimit (0.7, 1.3, 1.0 + d);
    const auto q = juce::jlimit (0.1, 8.0, factor * overlay.getBandValue (index, CurveEq::Q));
    overlay.setBandAttribute (CurveEq::Q, index, (float) q);
}

//==============================================================================
FilterDragOverlay::FilterResizeAction::FilterResizeAction (CurveEq* e, int i, bool add, double f, double g)
    : eq (e), index (i), isAdd (add), frequency (f), gain (g)
{
}

bool FilterDragOverlay::FilterResizeAction::perform()
{
    // The EQ may have gone while the action sat in the undo history; false then tells
    // juce::UndoManager that the action failed.
    auto* e = dynamic_cast<CurveEq*> (eq.get());

    if (e == nullptr)
        return false;

    if (isAdd)
    {
        index = e->getNumFilterBands();
        e->addFilterBand (frequency, gain);
        return true;
    }

    const int base = index * CurveEq::bandStride;
    // What the band had is read before it is removed, because undo builds the new band from these
    // fields.
    frequency = e->getAttribute (base + CurveEq::Freq);
    // The Gain attribute is in decibels, but addFilterBand takes a linear factor: 6 dB becomes
    // about 2.0, and -100 dB or less becomes 0.
    gain = juce::Decibels::decibelsToGain ((double) e->getAttribute (base + CurveEq::Gain), -100.0);
    q = e->getAttribute (base + CurveEq::Q);
    type = e->getAttribute (base + CurveEq::Type);
    enabled = e->getAttribute (base + CurveEq::Enabled);
    e->removeFilterBand (index);
    return true;
}

bool FilterDragOverlay::FilterResizeAction::undo()
{
    auto* e = dynamic_cast<CurveEq*> (eq.get());

    if (e == nullptr)
        return false;

    if (isAdd)
    {
        e->removeFilterBand (index);
        return true;
    }

    // The band comes back as the last one, with what it had.
    index = e->getNumFilterBands();
    e->addFilterBand (frequency, gain);
    // addFilterBand takes only frequency and gain, so type, Q and enabled state are written
    // afterwards at the new index. Because index now names the last place, a redo removes this
    // same band: band 1 of 4 returns as band 3, and 3 is what goes next.
    const int base = index * CurveEq::bandStride;
    e->setAttributeDirect (base + CurveEq::Type, type);
    e->setAttributeDirect (base + CurveEq::Q, q);
    e->setAttributeDirect (base + CurveEq::Enabled, enabled);
    return true;
}

//==============================================================================
FilterDragOverlay::FilterDragOverlay (CurveEq* eq)
    : Processor::OtherListener (*eq, 4), eqReference (eq), filterGraph (0)
{
    setLookAndFeel (&popupLookAndFeel);
    setColour (bgColour, juce::Colours::transparentBlack);
    setColour (textColour, juce::Colours::white);

    // Children are stacked in the order they are added: the spectrum at the back, the curve above
    // it, and the handles from rebuildHandles on top.
    addAndMakeVisible (fftDisplay);
    addAndMakeVisible (filterGraph);
    // Neither display takes the mouse, so a press beside the handles arrives at the overlay, which
    // adds a band or opens its menu there.
    fftDisplay.setInterceptsMouseClicks (false, false);
    filterGraph.setInterceptsMouseClicks (false, false);
    filterGraph.setOpaque (false);
    filterGraph.setColour (0x400, juce::Colours::transparentBlack);
    fftDisplay.setComplexDataUIBase (eq->getFFTBuffer());

    // This comes first because the two calls after it work on the bands and handles it creates.
    rebuildHandles();
    updateCurves();
    positionHandles();
    startTimer (50);
}

FilterDragOverlay::~FilterDragOverlay()
{
    stopTimer();
    // Handles keep a reference to the overlay, and the look-and-feel is a member of it, so both
    // are let go while the overlay is still whole.
    handles.clear();
    setLookAndFeel (nullptr);
}

CurveEq* FilterDragOverlay::getEq() const
{
    return dynamic_cast<CurveEq*> (eqReference.get());
}

float FilterDragOverlay::getBandValue (int band, int kind) const
{
    auto* eq = getEq();
    // Attributes lie in blocks of bandStride per band, and kind is the place within a block.
    // Without an EQ the value reads as 0, which for Gain means 0 dB and for Enabled means off.
    return eq != nullptr ? eq->getAttribute (band * CurveEq::bandStride + kind) : 0.0f;
}

void FilterDragOverlay::setBandAttribute (int kind, int bandIndex, float value)
{
    auto* eq = getEq();

    // A non-finite value (a drag that divides by a zero size, a script) is dropped here.
    if (eq == nullptr || ! std::isfinite (value) || ! juce::isPositiveAndBelow (bandIndex, eq->getNumFilterBands()))
        return;

    const int a = bandIndex * CurveEq::bandStride + kind;

    // The undo manager takes ownership of the action, which carries the new value and, for undo,
    // the one the EQ holds now.
    if (undoManager != nullptr)
        undoManager->perform (new UndoableControlEvent (eq, a, value, eq->getAttribute (a)));
    else
        eq->setAttribute (a, value, dispatch::DispatchType::allQueues);

    positionHandles();
}

void FilterDragOverlay::selectBand (int index, juce::NotificationType n)
{
    selectedIndex = index;

    for (int i = 0; i < handles.size(); ++i)
        handles[i]->setSelected (i == index);

    if (index != -1)
        if (auto* eq = getEq())
            eq->eqBroadcaster.sendMessage (n, juce::String ("BandSelected"), juce::var (index));
}

double FilterDragOverlay::xToFrequency (float x) const
{
    const auto W = (double) filterGraph.getWidth();
    return minFrequency * std::pow (maxFrequency / minFrequency, (x - offset - 2.5) / juce::jmax (1.0, W - 5.0));
}

float FilterDragOverlay::frequencyToX (double f) const
{
    const auto W = (double) filterGraph.getWidth();

    // Written as a negation so that NaN is caught along with zero and negative frequencies, none
    // of which has a usable logarithm.
    if (! (f > 0.0))
        return (float) offset;

    // The lowest frequency lands on offset + 2 and, in a graph 405 pixels wide, the highest on
    // offset + 402.
    return (float) (offset + std::trunc (std::log (f / minFrequency) / std::log (maxFrequency / minFrequency) * (W - 5.0) + 2.5));
}

float FilterDragOverlay::gainToY (double gainDb) const
{
    const auto H = (double) filterGraph.getHeight();
    // With a range of 24 and a graph 200 pixels high, 0 dB gives 100, +12 dB gives 50, and -24 dB
    // or lower gives 200, each plus offset.
    return (float) (offset + std::trunc (H * juce::jlimit (0.0, 1.0, 0.5 - gainDb / (2.0 * gainRange))));
}

double FilterDragOverlay::yToGain (float y) const
{
    const auto H = (double) filterGraph.getHeight();

    if (H <= 0.0)
        return 0.0;

    // Unlike gainToY, which adds offset, this expects y measured from the top of the graph, so
    // callers subtract offset. With height 200 and range 24, y 50 gives 24 - 48 * 0.25 = 12 dB.
    return gainRange - 2.0 * gainRange * juce::jlimit (0.0, 1.0, (double) y / H);
}

void FilterDragOverlay::setSpectrumAnalyserMode (int mode)
{
    spectrumAnalyserMode = mode;
    // Mode 2 hides the spectrum; modes 0 and 1 show it, and only mode 0 offers the menu entry that
    // switches it.
    fftDisplay.setVisible (mode != 2);
}

void FilterDragOverlay::setGainRange (double range)
{
    // NaN and infinity become 24, 0 becomes 1 and 100 becomes 36. The lower limit keeps gainToY
    // from dividing by zero.
    gainRange = juce::jlimit (1.0, 36.0, std::isfinite (range) ? range : 24.0);
    filterGraph.setGainRange ((float) gainRange);
    positionHandles();
}

void FilterDragOverlay::positionHandles()
{
    auto* eq = getEq();

    for (int i = 0; i < handles.size(); ++i)
    {
        if (eq != nullptr && i < eq->getNumFilterBands())
        {
            const auto x = juce::roundToInt (frequencyToX (getBandValue (i, CurveEq::Freq)));
            const auto y = juce::roundToInt (gainToY (getBandValue (i, CurveEq::Gain)));
            handles[i]->setBounds (x - handleSize / 2, y - handleSize / 2, handleSize, handleSize);
        }
        else
        {
            // A handle without a band is parked, centred on the overlay's top left corner, until
            // rebuildHandles removes it.
            handles[i]->setBounds (-handleSize / 2, -handleSize / 2, handleSize, handleSize);
        }
    }

    repaint();
}

void FilterDragOverlay::updateEnabledStates()
{
    auto* eq = getEq();

    if (eq == nullptr)
        return;

    // Both counts limit the loop because otherChange calls this before rebuildHandles, when the EQ
    // may have more or fewer bands than the graph.
    for (int i = 0; i < eq->getNumFilterBands() && i < filterGraph.getNumBands(); ++i)
        filterGraph.getBand (i)->setEnabled (getBandValue (i, CurveEq::Enabled) > 0.5f);

    filterGraph.repaint();
}

void FilterDragOverlay::rebuildHandles()
{
    auto* eq = getEq();

    if (eq == nullptr)
        return;

    const int n = eq->getNumFilterBands();

    // Only a different count triggers a rebuild, so a running drag keeps its handle when merely
    // the values change.
    if (n != handles.size())
    {
        filterGraph.clearBands();
        handles.clear();

        for (int i = 0; i < n; ++i)
        {
            filterGraph.addEqBand (4);
            filterGraph.getBand (i)->setEnabled (getBandValue (i, CurveEq::Enabled) > 0.5f);

            if (auto* band = eq->getFilterBand (i))
                filterGraph.setCoefficients (i, eq->getSampleRate() > 0.0 ? eq->getSampleRate() : 44100.0,
                                             band->filter.getApproximateCoefficients());

            auto* h = new FilterDragComponent (*this, i);
            addAndMakeVisible (h);
            handles.add (h);
            // Each new handle takes over the selection, so the last band ends up selected. An
            // added band is the last one, and thus the overlay's mouseDrag moves the band that its
            // mouseDown has just added.
            selectBand (i, juce::dontSendNotification);
        }

        numBandsLastSeen = n;
        positionHandles();
    }

    if (n == 0)
        filterGraph.repaint();
}

void FilterDragOverlay::updateCurves()
{
    auto* eq = getEq();

    if (eq == nullptr)
        return;

    const auto sr = eq->getSampleRate() > 0.0 ? eq->getSampleRate() : 44100.0;

    for (int i = 0; i < eq->getNumFilterBands() && i < filterGraph.getNumBands(); ++i)
        if (auto* band = eq->getFilterBand (i))
            filterGraph.setCoefficients (i, sr, band->filter.getApproximateCoefficients());
}

void FilterDragOverlay::otherChange (Processor*)
{
    updateEnabledStates();
    rebuildHandles();
    positionHandles();
}

void FilterDragOverlay::timerCallback()
{
    // Curves are refreshed here and not in otherChange, so apart from a rebuild the coefficients
    // are fetched about 20 times a second, however many changes arrive.
    updateCurves();
    fftDisplay.repaint();
}

FilterDragOverlay::DragData FilterDragOverlay::getDragData (int bandIndex) const
{
    DragData d;
    auto* h = handles[bandIndex];

    if (h == nullptr)
        return d;

    d.selected = h->selected;
    d.enabled = getBandValue (bandIndex, CurveEq::Enabled) > 0.5f;
    d.drag = h->dragStarted && ! h->menuOpen;
    d.hover = h->hover && ! h->menuOpen;
    d.frequency = getBandValue (bandIndex, CurveEq::Freq);
    d.q = getBandValue (bandIndex, CurveEq::Q);
    d.gain = juce::jmax (-100.0, (double) getBandValue (bandIndex, CurveEq::Gain));
    d.type = bandTypeNames()[juce::roundToInt (getBandValue (bandIndex, CurveEq::Type))];
    return d;
}

//==============================================================================
int FilterDragOverlay::showMenu (juce::PopupMenu& m, juce::Component* target)
{
    if (menuRunner)
        return menuRunner (m, target);

    return showPopupMenuAtComponent (m, target, false);
}

void FilterDragOverlay::fillPopupMenu (juce::PopupMenu& m, int bandIndex)
{
    if (bandIndex == -1)
    {
        if (allowFilterResizing)
            m.addItem (1, "Delete all bands");

        if (spectrumAnalyserMode == 0)
        {
            auto* eq = getEq();
            auto* buffer = eq != nullptr ? eq->getFFTBuffer() : nullptr;
            m.addItem (2, "Enable Spectrum Analyser", true, buffer != nullptr && buffer->isActive());
        }

        m.addItem (3, "Cancel");
        return;
    }

    if (allowFilterResizing)
        m.addItem (9000, "Delete Band");

    m.addItem (10000, "Enable Band", true, getBandValue (bandIndex, CurveEq::Enabled) > 0.5f);
    m.addSeparator();
    m.addSectionHeader ("Select Type");

    const int type = juce::roundToInt (getBandValue (bandIndex, CurveEq::Type));

    for (int i = 0; i < bandTypeNames().size(); ++i)
    {
        const auto& name = bandTypeNames()[i];
        juce::PopupMenu::Item item (name);
        // Ids 8000 to 8004 stand for the five types, clear of 3, 9000 and 10000, which the same
        // menu uses. popupMenuAction subtracts 8000 again: 8002 sets type 2, Low Shelf.
        item.itemID = 8000 + i;
        item.isTicked = i == type;
        auto icon = std::make_unique<juce::DrawablePath>();
        icon->setPath (factory.createPath (name.toLowerCase().replace (" ", "-")));
        icon->setFill (juce::Colours::white);
        item.image = std::move (icon);
        m.addItem (std::move (item));
    }

    m.addSeparator();
    m.addItem (3, "Cancel");
}

void FilterDragOverlay::removeBand (int index)
{
    auto* eq = getEq();

    if (eq == nullptr)
        return;

    // When it removes a band, perform reads frequency and gain from the band itself, so the zeros
    // given here are not used.
    if (undoManager != nullptr)
        undoManager->perform (new FilterResizeAction (eq, index, false, 0.0, 0.0));
    else
        eq->removeFilterBand (index);
}

void FilterDragOverlay::popupMenuAction (int result, int bandIndex)
{
    auto* eq = getEq();

    if (eq == nullptr)
        return;

    if (bandIndex == -1)
    {
        if (result == 1)
        {
            while (eq->getNumFilterBands() > 0)
                removeBand (0);
        }
        else if (result == 2)
        {
            auto* buffer = eq->getFFTBuffer();
            eq->enableSpectrumAnalyser (! (buffer != nullptr && buffer->isActive()));
        }

        return;
    }

    // JUCE returns 0 for a dismissed menu. The index is compared with the count because the band
    // may have gone while the menu was open.
    if (bandIndex >= eq->getNumFilterBands() || result == 0 || result == 3)
        return;

    if (result == 9000)
        removeBand (bandIndex);
    else if (result == 10000)
        setBandAttribute (CurveEq::Enabled, bandIndex, 1.0f - getBandValue (bandIndex, CurveEq::Enabled));
    else
        setBandAttribute (CurveEq::Type, bandIndex, (float) (result - 8000));
}

void FilterDragOverlay::addBandAt (juce::Point<float> position)
{
    auto* eq = getEq();

    if (eq == nullptr)
        return;

    // The press's frequency is kept inside the audible range the graph shows.
    const auto frequency = juce::jlimit (minFrequency, maxFrequency, xToFrequency (position.x));
    const auto gainDb = yToGain (position.y - offset);
    const auto gain = gainDb > -100.0 ? std::pow (10.0, gainDb / 20.0) : 0.0;

    if (! std::isfinite (frequency) || ! std::isfinite (gain))
        return;

    if (undoManager != nullptr)
        undoManager->perform (new FilterResizeAction (eq, eq->getNumFilterBands(), true, frequency, gain));
    else
        eq->addFilterBand (frequency, gain);
}

void FilterDragOverlay::mouseMove (const juce::MouseEvent& e)
{
    const auto gain = yToGain (e.position.y - offset);
    const auto frequency = xToFrequency (e.position.x);
    setTooltip (juce::String (gain, 1) + " dB / " + juce::String ((int) frequency) + " Hz");
}

void FilterDragOverlay::mouseDown (const juce::MouseEvent& e)
{
    if (getEq() == nullptr)
        return;

    if (isRightOrCtrl (e))
    {
        if (! allowContextMenu)
            return;

        juce::PopupMenu m;
        m.setLookAndFeel (&popupLookAndFeel);
        fillPopupMenu (m, -1);
        juce::Component::SafePointer<FilterDragOverlay> safeThis (this);
        const int result = showMenu (m, this);

        if (safeThis != nullptr && result != 0)
            popupMenuAction (result, -1);

        return;
    }

    if (allowFilterResizing)
    {
        addBandAt (e.position);
        return;
    }

    int best = std::numeric_limits<int>::max();

    // Only the horizontal distance counts, measured from each handle's left edge. Without handles,
    // best stays at the maximum and the next loop does nothing.
    for (auto* h : handles)
        best = juce::jmin (best, std::abs (h->getX() - e.x));

    for (int i = 0; i < handles.size(); ++i)
    {
        if (std::abs (handles[i]->getX() - e.x) == best)
        {
            selectBand (i, juce::sendNotificationSync);
            handles[i]->mouseDown (e.getEventRelativeTo (handles[i]));
        }
    }
}

void FilterDragOverlay::mouseDrag (const juce::MouseEvent& e)
{
    // selectedIndex is -1 when nothing is selected and can outlast a removed band, so its range is
    // checked before use.
    if (juce::isPositiveAndBelow (selectedIndex, handles.size()))
        handles[selectedIndex]->mouseDrag (e.getEventRelativeTo (handles[selectedIndex]));
}

void FilterDragOverlay::mouseUp (const juce::MouseEvent&)
{
    selectBand (-1, juce::sendNotificationSync);
}

void FilterDragOverlay::resized()
{
    // All four amounts equal the handle's size, so a drag cannot push any part of a handle beyond
    // the overlay's edge.
    constrainer.setMinimumOnscreenAmounts (handleSize, handleSize, handleSize, handleSize);
    const auto inner = juce::Rectangle<int> (offset, offset, juce::jmax (0, getWidth() - 2 * offset), juce::jmax (0, getHeight() - 2 * offset));
    fftDisplay.setBounds (inner);
    filterGraph.setBounds (inner);
    positionHandles();
}

void FilterDragOverlay::paint (juce::Graphics& g)
{
    g.fillAll (findColour (bgColour));
}

void FilterDragOverlay::paintOverChildren (juce::Graphics& g)
{
    auto* methods = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel());

    if (methods == nullptr)
        methods = &defaultMethods;

    int onTop = -1;

    for (int i = 0; i < handles.size(); ++i)
    {
        auto* h = handles[i];

        // The first handle that is selected, hovered or dragged is skipped here and drawn last, so
        // that no other handle covers it.
        if (onTop == -1 && (h->selected || ((h->hover || h->dragStarted) && ! h->menuOpen)))
        {
            onTop = i;
            continue;
        }

        methods->drawFilterDragHandle (g, *this, i, h->getBounds().toFloat(), getDragData (i));
    }

    if (onTop != -1)
        methods->drawFilterDragHandle (g, *this, onTop, handles[onTop]->getBounds().toFloat(), getDragData (onTop));
}

void FilterDragOverlay::lookAndFeelChanged()
{
    // Graph and spectrum get the new look-and-feel only if it implements their drawing methods;
    // otherwise each keeps the one it has.
    if (auto* m = dynamic_cast<FilterGraph::LookAndFeelMethods*> (&getLookAndFeel()))
        filterGraph.setLookAndFeel (&getLookAndFeel());
    else
        juce::ignoreUnused (m);

    if (dynamic_cast<RingBufferComponentBase::LookAndFeelMethods*> (&getLookAndFeel()) != nullptr)
        fftDisplay.setLookAndFeel (&getLookAndFeel());
}

//==============================================================================
FilterDragOverlay::Panel::Panel (FloatingTile* parent) : PanelWithPropertyTable (parent, dragPanelProperties(), numPanelIds)
{
    setDefaultColour (ColourHolder::bgColour, juce::Colours::transparentBlack);
    setDefaultColour (ColourHolder::textColour, juce::Colours::white);
    setDefaultColour (ColourHolder::itemColour1, juce::Colour (0x80ffffff));
    setDefaultColour (ColourHolder::itemColour2, juce::Colour (0x33000000));

    for (int i = AllowFilterResizing; i < numPanelIds; ++i)
        settings[i - AllowFilterResizing] = getDefaultProperty (i);
}

void FilterDragOverlay::Panel::registerWithFloatingTiles()
{
    FloatingTileContent::Factory::setCreateFunctionOfHigherArea (getPanelId(), createFilterDragPanel);
}

juce::var FilterDragOverlay::Panel::toDynamicObject() const
{
    auto o = PanelWithProcessorConnection::toDynamicObject();

    for (int i = AllowFilterResizing; i < numPanelIds; ++i)
        setDefaultValue (o, i, settings[i - AllowFilterResizing], getDefaultProperty (i));

    return o;
}

int FilterDragOverlay::Panel::fromDynamicObject (const juce::var& object)
{
    // The settings are read before the base class runs, so an overlay created while the connection
    // is restored already gets the new ones; one that exists is updated below.
    for (int i = AllowFilterResizing; i < numPanelIds; ++i)
        settings[i - AllowFilterResizing] = getDefaultValue (object, i);

    PanelWithProcessorConnection::fromDynamicObject (object);

    if (auto* overlay = getOverlay())
        applySettings (*overlay);

    return numPanelIds;
}

void FilterDragOverlay::Panel::applySettings (FilterDragOverlay& o)
{
    auto* overlay = &o;

    auto setting = [this] (int id) { return settings[id - AllowFilterResizing]; };
    overlay->setAllowFilterResizing ((bool) setting (AllowFilterResizing));
    overlay->setSpectrumAnalyserMode (juce::jlimit (0, 2, (int) setting (AllowDynamicSpectrumAnalyser)));
    auto* mc = getMainController();
    overlay->setUndoManager ((bool) setting (UseUndoManager) && mc != nullptr ? mc->getControlUndoManager() : nullptr);
    overlay->setResetOnDoubleClick ((bool) setting (ResetOnDoubleClick));
    overlay->setAllowContextMenu ((bool) setting (AllowContextMenu));
    overlay->setGainRange (parser_text::toDouble (setting (GainRange)));

    overlay->setColour (bgColour, getColour (ColourHolder::bgColour));
    overlay->setColour (textColour, getColour (ColourHolder::textColour));
    overlay->getFilterGraph().setColour (0x401, getColour (ColourHolder::itemColour1));
    overlay->getFilterGraph().setColour (0x402, getColour (ColourHolder::itemColour2));
    overlay->getFFTDisplay().setColour (13, getColour (ColourHolder::itemColour3));
    overlay->repaint();
}

juce::Component* FilterDragOverlay::Panel::createContentFor (int)
{
    auto* eq = dynamic_cast<CurveEq*> (getConnectedProcessor());

    if (eq == nullptr)
        return nullptr;

    auto* overlay = new FilterDragOverlay (eq);
    // Applied here because getOverlay looks at the panel's content, which this overlay is not
    // until it has been returned.
    applySettings (*overlay);
    return overlay;
}

} // namespace quor
