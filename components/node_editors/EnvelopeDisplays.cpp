/*
 * Shows an envelope node's state in its box, either as an embedded buffer graph with overlay text
 * or as a curve with a marker at the current value. Both displays share a base that walks from the
 * data slot through its display buffer to the envelope writing it, and that holds two drag handles
 * for the envelope's first two outputs. For the curve, rebuildPath() collects the value, the
 * display index and the samples, and buildPath() turns them into the path and marker.
 */
#include "EnvelopeDisplays.h"

#include "components/node_editors/EditorAttachmentTable.h"

#include <cmath>
#include <limits>

namespace nodeflow::envelope::dynamic
{

namespace
{
void setSizeFromTable (juce::Component& c, const char* path)
{
    // A path without a row leaves the size unchanged. Constructors call this last, because
    // setSize() runs resized(), which places the children.
    if (auto* row = editors::findEditorSize (path))
        c.setSize (row->width, row->height);
}

/** The envelope whose ring buffer the slot serves; null without one. */
envelope_object* findEnvelopeOf (data::pimpl::dynamic_base* slot)
{
    // The cast also gives null for a missing writer or one of another type, so a single null check
    // covers every case.
    if (slot != nullptr)
        if (auto* rb = slot->getDisplayBuffer (0))
            return dynamic_cast<envelope_object*> (rb->getWriter());

    return nullptr;
}

// The handles receive this pointer once, at construction, whereas findEnvelope() searches again on
// each call.
parameter::dynamic_list* findOutputList (data::pimpl::dynamic_base* slot)
{
    auto* env = findEnvelopeOf (slot);
    return env != nullptr ? &env->getParameter() : nullptr;
}
} // namespace

//==============================================================================
envelope_display_base::envelope_display_base (data::pimpl::dynamic_base* slot, quor::PooledUIUpdater* updater)
    : NodeflowExtraComponent<data::pimpl::dynamic_base> (slot, updater),
      valueHandle (findOutputList (slot), 0),
      gateHandle (findOutputList (slot), 1)
{
    for (auto* h : { &valueHandle, &gateHandle })
        h->textFunction = [] (int index) { return juce::String (index == 0 ? "CV" : "GT"); };

    addAndMakeVisible (valueHandle);
    addAndMakeVisible (gateHandle);
}

envelope_object* envelope_display_base::findEnvelope() const
{
    return findEnvelopeOf (getObject());
}

double envelope_display_base::getCurrentValue() const
{
    if (auto* env = findEnvelope())
        if (auto* output = env->getParameter().getSlot (0))
        {
            const auto v = output->getHolder().getDisplayValue();
            return std::isfinite (v) ? v : 0.0;
        }

    return 0.0;
}

//==============================================================================
void ahdsr_display::DisplayType::resized()
{
    const auto w = getWidth(), h = getHeight();
    // The toggle's corner is at most 28 x 28: at 90 x 90 the toggle gets 22 x 22 at (65, 65) and
    // the graph 62 x 90.
    const auto c = juce::jmin (w, 28), r = juce::jmin (h, 28);
    getSourceToggle().setBounds (w - c + 3, h - r + 3, juce::jmax (c - 6, 0), juce::jmax (r - 6, 0));
    placeEmbeddedEditor ({ 0, 0, w - c, h });
}

void ahdsr_display::DisplayType::paintOverChildren (juce::Graphics& g)
{
    const auto text = getOverlayText();
    auto* graph = getEmbeddedEditor();

    if (text.isEmpty() || graph == nullptr)
        return;

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xE6));
    g.fillPath (getOutline());
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    const auto area = graph->getBounds().reduced (5);
    g.drawText (text, area.withSize (juce::jmax (0, area.getWidth()), juce::jmax (0, area.getHeight())),
                juce::Justification::topRight, true);
}

ahdsr_display::ahdsr_display (data::pimpl::dynamic_base* slot, quor::PooledUIUpdater* updater)
    : envelope_display_base (slot, updater),
      display (updater, dynamic_cast<data::dynamic::displaybuffer*> (slot))
{
    // Only a display-buffer slot feeds the graph; any other slot leaves it empty.
    addAndMakeVisible (display);
    setSizeFromTable (*this, "envelope.ahdsr");
}

juce::Component* ahdsr_display::createExtraComponent (void* object, quor::PooledUIUpdater* updater)
{
    return new ahdsr_display (static_cast<data::pimpl::dynamic_base*> (object), updater);
}

void ahdsr_display::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto m = juce::jmin (w, 100);
    const auto h1 = h - juce::jmin (h, 10);
    display.setBounds (0, 0, (w - m) - juce::jmin (w - m, 10), h1);
    const auto c1 = juce::jmin (h1, 32);
    // The gate handle gets only the height the value handle leaves, so they cannot overlap: with
    // h1 = 90 both are 32 high, with h1 = 50 this one shrinks to 18.
    const auto c2 = juce::jmin (h1 - c1, 32);
    valueHandle.setBounds (w - m, 0, m, c1);
    gateHandle.setBounds (w - m, h1 - c2, m, c2);
}

//==============================================================================
void env_display::visualiser::buildPath (const float* samples, int numSamples, double value, double displayIndex, juce::Path& p,
                                         std::optional<int>* markerX)
{
    // Cleared before the early returns so that no marker of a former call survives.
    if (markerX != nullptr)
        markerX->reset();

    if (samples == nullptr || numSamples <= 0)
        return;

    const double a = std::isfinite (value) ? value : 0.0;
    // First and last sample near the value. If i1 is still 0 after the loop, nothing beyond the
    // first sample matched and i0 may still be the maximum int, so no marker is drawn.
    int i0 = std::numeric_limits<int>::max(), i1 = 0;
    float previous = 0.0f;

    p.startNewSubPath (0.0f, 1.0f);

    for (int i = 0; i < numSamples; ++i)
    {
        const float e = std::isfinite (samples[i]) ? samples[i] : 0.0f;
        p.lineTo ((float) i, 1.0f - e);

        // Samples 0, 0.5, 1, 0.5, 0 with value 0.5 give i0 = 1 and i1 = 3: the same level on the
        // way up and on the way down.
        if (std::abs ((double) e - a) < 0.01)
        {
            i0 = juce::jmin (i0, i);
            i1 = juce::jmax (i1, i);
        }

        // Near full level both indices move to the latest rising sample, so the same samples with
        // value 1 mark index 2. A flat top after it still moves i1 on.
        if (a > 0.999 && previous < e)
            i0 = i1 = i;

        previous = e;
    }

    if (a > 0.0 && i1 != 0)
    {
        // The display index picks the side: for value 0.5 above, 1 marks sample 1 and 0 marks
        // sample 3.
        const int x = displayIndex > 0.5 ? i0 : i1;
        p.startNewSubPath ((float) x, (float) (1.0 - a));
        p.lineTo ((float) x, 1.0f);

        if (markerX != nullptr)
            *markerX = x;
    }
}

void env_display::visualiser::rebuildPath (juce::Path& p)
{
    lastMarker.reset();
    auto* display = parent.getComponent();
    auto* slot = display != nullptr ? display->getObject() : nullptr;
    auto* rb = slot != nullptr ? slot->getDisplayBuffer (0) : nullptr;

    if (rb == nullptr)
        return;

    const auto value = display->getCurrentValue();
    const auto index = (double) rb->getUpdater().getLastDisplayValue();
    // Held until buildPath() returns, since that reads the samples in place. The value and index
    // above are taken before the lock.
    const juce::ScopedLock sl (rb->getReadLock());
    const auto& b = rb->getReadBuffer();

    if (b.getNumChannels() > 0)
        buildPath (b.getReadPointer (0), b.getNumSamples(), value, index, p, &lastMarker);
}

env_display::env_display (data::pimpl::dynamic_base* slot, quor::PooledUIUpdater* updater)
    : envelope_display_base (slot, updater),
      curve (updater)
{
    // Until this is set, rebuildPath() finds no slot and draws nothing.
    curve.parent = this;
    addAndMakeVisible (curve);
    setSizeFromTable (*this, "envelope.simple_ar");
}

juce::Component* env_display::createExtraComponent (void* object, quor::PooledUIUpdater* updater)
{
    return new env_display (static_cast<data::pimpl::dynamic_base*> (object), updater);
}

void env_display::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto m = juce::jmin (w, 100);
    const auto h1 = h - juce::jmin (h, 10);
    const auto m2 = juce::jmin (m, 10);
    // Height goes to the value handle first, then the gap, then the gate handle. At 300 x 84, h1
    // is 74 and splits into 32, 10 and 32, with both handles 90 wide at x = 210.
    const auto c1 = juce::jmin (h1, 32);
    const auto g = juce::jmin (h1 - c1, 10);
    curve.setBounds (0, 0, w - m, h1);
    valueHandle.setBounds (w - m + m2, 0, m - m2, c1);
    gateHandle.setBounds (w - m + m2, c1 + g, m - m2, juce::jmin (h1 - c1 - g, 32));
}

} // namespace nodeflow::envelope::dynamic
