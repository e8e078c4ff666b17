/*
 * Connects the logger's notifications to a strip of controls and sends the user's choices back to
 * the logger. Logging start and stop change the strip's visibility, by way of the message queue
 * when they come from another thread. An error report sets the flash flag and starts a timer,
 * which polls the logger until the flash may end; paint picks the background from that flag and
 * asks the logger for the error summary.
 */
#include "DebugLoggerComponent.h"

namespace quor
{

DebugLoggerComponent::DebugLoggerComponent (DebugLogger& l, juce::Typeface::Ptr t)
    : logger (l), typeface (t)
{
    logger.addListener (this);

    addAndMakeVisible (openFolderButton);
    addAndMakeVisible (stopButton);
    addAndMakeVisible (levelBox);

    openFolderButton.addListener (this);
    stopButton.addListener (this);

    for (auto* b : { &openFolderButton, &stopButton })
    {
        b->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        b->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    }

    levelBox.addItem ("Low", 1);
    levelBox.addItem ("Mid", 2);
    levelBox.addItem ("High", 3);
    // Index 2 is "High". The change is silent and the listener is added afterwards, so building
    // the strip leaves the logger's level untouched.
    levelBox.setSelectedItemIndex (2, juce::dontSendNotification);
    levelBox.addListener (this);
}

DebugLoggerComponent::~DebugLoggerComponent()
{
    setControlLookAndFeel (nullptr);
    stopTimer();
    logger.removeListener (this);
}

// The controls get the new pointer before the move frees the old object, so none of them is left
// with a dangling one. Null returns them to the inherited look-and-feel.
void DebugLoggerComponent::setControlLookAndFeel (std::unique_ptr<juce::LookAndFeel> laf)
{
    for (auto* c : std::initializer_list<juce::Component*> { &openFolderButton, &stopButton, &levelBox })
        c->setLookAndFeel (laf.get());

    controlLaf = std::move (laf);
}

juce::Font DebugLoggerComponent::boldFont (float height) const
{
    return typeface != nullptr ? juce::Font (typeface).withHeight (height) : juce::Font (height, juce::Font::bold);
}

void DebugLoggerComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    g.fillAll ((flashFlag ? juce::Colours::red : juce::Colours::black).withAlpha ((juce::uint8) 0xCC));

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x66));
    g.drawLine (0.0f, 0.0f, (float) w, 0.0f, 2.0f);

    const juce::Rectangle<int> textArea (20, 20, juce::jmax (0, w - 200), juce::jmax (0, h - 40));

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1A));
    g.setFont (boldFont (40.0f));
    g.drawText ("DEBUG LOG ENABLED", textArea, juce::Justification::centred, true);

    g.setColour (juce::Colours::white);
    g.setFont (boldFont (14.0f));
    g.drawText (logger.getErrorSummary(), textArea, juce::Justification::centredLeft, true);
    g.drawText ("Warning Level:", juce::Rectangle<int> (levelBox.getX(), 5, 140, 20), juce::Justification::centred, true);
}

void DebugLoggerComponent::resized()
{
    openFolderButton.setBounds (getWidth() - 120, 5, 100, 20);
    stopButton.setBounds (getWidth() - 120, 35, 100, 20);
    // At a width of 800 the box spans 520 to 660 and the buttons 680 to 780.
    levelBox.setBounds (getWidth() - 280, 25, 140, 30);
}

void DebugLoggerComponent::setVisibleOnMessageThread (bool shouldBeVisible)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        setVisible (shouldBeVisible);
        return;
    }

    // The strip may be deleted before the queued call runs; the pointer is then null and the call
    // does nothing.
    juce::Component::SafePointer<DebugLoggerComponent> safe (this);
    juce::MessageManager::callAsync ([safe, shouldBeVisible]
    {
        if (safe != nullptr)
            safe->setVisible (shouldBeVisible);
    });
}

void DebugLoggerComponent::loggingStarted() { setVisibleOnMessageThread (true); }
void DebugLoggerComponent::loggingStopped() { setVisibleOnMessageThread (false); }

void DebugLoggerComponent::errorsWritten()
{
    flashFlag = true;
    repaint();
    startTimer (100);
}

void DebugLoggerComponent::timerCallback()
{
    // The timer keeps running on this return, so the logger is asked again 100 ms later.
    if (logger.shouldKeepFlash())
        return;

    flashFlag = false;
    stopTimer();
    repaint();
}

void DebugLoggerComponent::buttonClicked (juce::Button* b)
{
    if (b == &openFolderButton)
    {
        logger.revealLogFolder();
        return;
    }

    // Fetched before logging stops, so the reveal does not depend on what the logger returns
    // afterwards.
    const auto file = logger.getLogFile();
    logger.stopLogging();
    file.revealToUser();
}

void DebugLoggerComponent::comboBoxChanged (juce::ComboBox* box)
{
    logger.setWarningLevel (box->getSelectedItemIndex());
}

} // namespace quor
