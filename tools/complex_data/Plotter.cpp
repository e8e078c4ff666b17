/*
 * Plots the values a source writes into the plotter's own ring buffer as a filled curve, with
 * value labels and a cursor text. addValues writes on the audio thread; refresh turns the read
 * buffer into a path under its read lock, and paint draws that stored path without touching the
 * buffer. Freezing makes refresh return early, which leaves the last path on screen. A length
 * chosen in the menu resizes the buffer and refreshes.
 */
#include "tools/complex_data/Plotter.h"

#include "tools/complex_data/Table.h"

namespace quor
{

Plotter::Plotter (PooledUIUpdater* updater) : ownBuffer (new SimpleRingBuffer())
{
    setName ("Plotter");
    setSize (380, 200);

    setColour (plotterBackgroundColour, juce::Colours::transparentBlack);
    setColour (upperFillColour, juce::Colour (0x88ffffff));
    setColour (lowerFillColour, juce::Colour (0x44ffffff));
    setColour (plotterTextColour, juce::Colours::white);

    valueToText = Table::getDefaultTextValue;

    if (updater != nullptr && ownBuffer->getUpdater().getGlobalUIUpdater() == nullptr)
        ownBuffer->setGlobalUIUpdater (updater);

    ownBuffer->setRingBufferSize (1, samplesPerSecond, true);
    // Attached last, when the buffer already has its size. The setSize above has by then called
    // refresh through resized, and refresh returns while no buffer is attached.
    setComplexDataUIBase (ownBuffer.get());
}

Plotter::~Plotter()
{
    // Sources stop writing before the buffer's reader goes. They remove themselves while
    // being told, so the list is emptied first.
    const auto toTell = connections;
    connections.clear();

    for (auto& c : toTell)
        if (auto* connection = c.get())
            connection->plotterIsBeingDeleted (*this);
    masterReference.clear();
    setComplexDataUIBase (nullptr);
    setLookAndFeel (nullptr);
}

void Plotter::addValues (const float* data, int startOffset, int numSamples) noexcept
{
    // write takes one pointer per channel, so a one-element array carries the single channel. data
    // must hold at least startOffset + numSamples values.
    const float* channels[] = { data + startOffset };
    ownBuffer->write (channels, 1, numSamples);
}

void Plotter::setMode (int newMode)
{
    mode = newMode;
    repaint();
}

void Plotter::setFont (juce::Font f)
{
    font = f;
    repaint();
}

void Plotter::setValueToTextFunction (std::function<juce::String (float)> f)
{
    // An empty function is replaced by the table's text, so getValueText and getCursorText can
    // call valueToText without a check.
    valueToText = f ? std::move (f) : std::function<juce::String (float)> (Table::getDefaultTextValue);
    repaint();
}

juce::String Plotter::getValueText (float value) const
{
    return valueToText (value);
}

juce::String Plotter::getTooltip()
{
    return sourceName ? sourceName() : SettableTooltipClient::getTooltip();
}

void Plotter::setRunning (bool shouldRun)
{
    // Freezing doesn't stop addValues from filling the ring; resuming refreshes at once, so the
    // curve catches up without waiting for the next update.
    running = shouldRun;

    if (running)
        refresh();
}

void Plotter::setDisplayLength (int seconds)
{
    ownBuffer->setRingBufferSize (1, seconds * samplesPerSecond, true);
    refresh();
}

juce::PopupMenu Plotter::createMenu() const
{
    juce::PopupMenu m;
    m.addItem (freezeItem, "Freeze", true, ! running);
    m.addItem (oneSecond, "1 Second");
    m.addItem (twoSeconds, "2 Seconds");
    m.addItem (fourSeconds, "4 Seconds");
    return m;
}

void Plotter::performMenuItem (int itemId)
{
    // The ids of the length items are their seconds, so the id itself is passed on: 2 asks for
    // 88200 samples. A dismissed menu gives 0, which matches no item.
    if (itemId == freezeItem)
        setRunning (! running);
    else if (itemId == oneSecond || itemId == twoSeconds || itemId == fourSeconds)
        setDisplayLength (itemId);
}

void Plotter::addConnection (Connection* c)
{
    connections.addIfNotAlreadyThere (c);
}

void Plotter::removeConnection (Connection* c)
{
    connections.removeAllInstancesOf (c);
}

juce::String Plotter::getCursorText() const
{
    // The origin stands for "no cursor", and mouseExit sets it. With a height of 200, y = 50 gives
    // e = 0.25, which reads as 0.75 in mode 0 and as 1 - 0.5 = 0.5 in the bipolar modes.
    if (cursorPosition.isOrigin() || getHeight() <= 0)
        return {};

    const float e = (float) cursorPosition.y / (float) getHeight();
    return valueToText (isBipolarMode() ? 1.0f - 2.0f * e : 1.0f - e);
}

RingBufferComponentBase::LookAndFeelMethods* Plotter::getAnalyserMethods()
{
    return dynamic_cast<RingBufferComponentBase::LookAndFeelMethods*> (&getLookAndFeel());
}

//==============================================================================
void Plotter::refresh()
{
    if (! running || rb == nullptr || rb->getPropertyObject() == nullptr)
        return;

    {
        // Held while the path is built, so a resize can't replace the buffer halfway; the repaint
        // follows after the release.
        const juce::ScopedLock sl (rb->getReadLock());
        const int length = rb->getReadBuffer().getNumSamples();
        path = rb->getPropertyObject()->createPath ({ 0, length }, { 0.0f, 1.0f }, getLocalBounds().toFloat(), 0.0);
    }

    repaint();
}

void Plotter::paint (juce::Graphics& g)
{
    auto* analyser = getAnalyserMethods();
    const auto bounds = getLocalBounds().toFloat();

    if (analyser != nullptr)
        analyser->drawAnalyserBackground (g, *this, bounds);
    else if (! findColour (plotterBackgroundColour).isTransparent())
        g.fillAll (findColour (plotterBackgroundColour));

    const auto textColour = findColour (plotterTextColour);
    // A transparent text colour switches off the labels, the bipolar centre line and the cursor
    // text together.
    const bool showText = ! textColour.isTransparent();

    if (showText)
    {
        g.setColour (textColour);
        g.setFont (font);
        g.drawText (getValueText (1.0f), getLocalBounds().reduced (3), juce::Justification::topRight);
        g.drawText (getValueText (isBipolarMode() ? -1.0f : 0.0f), getLocalBounds().reduced (3), juce::Justification::bottomRight);

        if (isBipolarMode())
            g.fillRect (0.0f, std::floor (bounds.getCentreY()), bounds.getWidth(), 1.0f);
    }

    if (analyser != nullptr)
    {
        analyser->drawAnalyserPath (g, *this, path);
    }
    else
    {
        g.setGradientFill (juce::ColourGradient (findColour (upperFillColour), 0.0f, 0.0f,
                                                 findColour (lowerFillColour), 0.0f, bounds.getHeight(), false));
        g.fillPath (path);
    }

    const auto cursorText = getCursorText();

    if (showText && cursorText.isNotEmpty())
    {
        const int w = (int) std::ceil (font.getStringWidthFloat (cursorText)) + 20;
        const int h = (int) std::ceil (font.getHeight()) + 4;
        auto box = juce::Rectangle<int> (cursorPosition.x - w / 2, cursorPosition.y - h - 10, w, h);
        // The box is centred 10 pixels above the cursor and is pushed back inside near an edge, so
        // its text isn't cut off.
        box = box.constrainedWithin (getLocalBounds());
        g.setColour (findColour (upperFillColour));
        g.fillRect (box);
        g.setColour (textColour);
        g.drawText (cursorText, box, juce::Justification::centred);
    }
}

void Plotter::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        // The menu returns at once and the plotter may be deleted before a choice arrives; the
        // pointer is then null.
        juce::Component::SafePointer<Plotter> safe (this);
        createMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), [safe] (int result) {
            if (auto* p = safe.getComponent())
                p->performMenuItem (result);
        });
        return;
    }

    cursorLocked = ! cursorLocked;
}

void Plotter::mouseMove (const juce::MouseEvent& e)
{
    if (cursorLocked)
        return;

    cursorPosition = e.getPosition();
    repaint();
}

void Plotter::mouseExit (const juce::MouseEvent&)
{
    if (cursorLocked)
        return;

    cursorPosition = {};
    repaint();
}

} // namespace quor
