/*
 * Connects the workbench's buttons, timeline and clipboard to a player and a code document. Text
 * enters through loadFromText, which feeds the editor and the player separately, so later edits in
 * the document do not reach the player. The toggle state of playButton is the record of whether
 * playback runs: playStateChanged starts or stops both timers from it, timelineMoved clears it,
 * and timerCallback checks it before moving the timeline.
 */
#include "components/widgets/RLottieDevComponent.h"
#include "tools/platform/OutsideData.h"
#include "tools/platform/ClipboardText.h"

#include <cmath>

namespace quor
{

RLottieDevComponent::RLottieDevComponent (juce::WeakReference<RLottieManager> m)
    : manager (m), player (m.get())
{
    setLookAndFeel (&laf);

    editor.setColour (juce::CodeEditorComponent::backgroundColourId, juce::Colour (0xFF333333));
    timeline.setSliderStyle (juce::Slider::LinearBar);
    timeline.setRange (0.0, 1.0, 0.001);
    timeline.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    timeline.setColour (juce::Slider::thumbColourId, juce::Colour (0xFF888888));
    playButton.setClickingTogglesState (true);

    // addAndMakeVisible shows each child, so hiding them for a failed manager has to come after
    // it.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &player, &editor, &loadButton, &applyButton,
                                                                       &playButton, &timeline, &compressButton })
    {
        addAndMakeVisible (c);
        c->setVisible (! managerFailed());
    }

    loadButton.onClick = [this] { loadFromText (outside_data::readClipboardText()); };
    compressButton.onClick = [this] { compressDocument(); };
    playButton.onClick = [this] { playStateChanged(); };
    timeline.onValueChange = [this] { timelineMoved(); };

    setSize (800, 600);
}

RLottieDevComponent::~RLottieDevComponent()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

bool RLottieDevComponent::managerFailed() const
{
    // A null manager does not count as failed: the controls then show, and the player works with
    // empty animations.
    auto* m = manager.get();
    return m != nullptr && m->getInitResult().failed();
}

void RLottieDevComponent::loadFromText (const juce::String& text)
{
    // formatted stays empty when the reader or the parser refuses the text, so the editor is
    // cleared instead of keeping the previous document. The player gets the JSON as it was read,
    // not the formatted copy.
    juce::String json;
    juce::String formatted;

    if (RLottieAnimation::readAnimationJson (text, json).wasOk())
    {
        juce::var parsed;

        if (outside_data::parseJson (json, outside_data::defaultJsonDepth, parsed).wasOk())
            formatted = juce::JSON::toString (parsed, false, 15);
    }

    document.replaceAllContent (formatted);
    player.loadAnimation (json);
}

void RLottieDevComponent::compressDocument()
{
    document.replaceAllContent (RLottieAnimation::compressJson (document.getAllContent()));
}

void RLottieDevComponent::playStateChanged()
{
    const bool playing = playButton.getToggleState();
    player.setEnabled (! playing);

    if (playing)
    {
        startTimer (timelineIntervalMs);
        player.play();
        playButton.setButtonText ("Stop");
    }
    else
    {
        stopTimer();
        player.stop();
        playButton.setButtonText ("Play");
    }
}

void RLottieDevComponent::timelineMoved()
{
    // The synchronous notification runs playStateChanged before this call returns, so the player's
    // timer is already stopped when the frame is set. With the button already off nothing is sent.
    playButton.setToggleState (false, juce::sendNotificationSync);

    if (player.getAnimation() != nullptr)
        player.setFrameNormalised (timeline.getValue());
}

void RLottieDevComponent::timerCallback()
{
    // Without dontSendNotification this update would reach timelineMoved and stop the playback it
    // follows.
    if (playButton.getToggleState())
        timeline.setValue (player.getCurrentFrameNormalised(), juce::dontSendNotification);
}

void RLottieDevComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF555555));

    if (auto* m = manager.get(); m != nullptr && m->getInitResult().failed())
    {
        g.setColour (juce::Colours::white);
        g.drawText (m->getInitResult().getErrorMessage(), getLocalBounds(), juce::Justification::centred, true);
    }
}

void RLottieDevComponent::resized()
{
    // At 800 x 600 the editor starts at y 400 and the button row at 372, 28 high. "Play" sits at x
    // 640, "Compress" at 720, and the timeline runs from 205 to 635, 5 pixels short of "Play". On
    // a narrow component the left buttons take the width first: at 150 they get 100 and 50, and
    // the rest shrink to 0.
    const int w = getWidth(), h = getHeight();
    const int third = h / 3;
    editor.setBounds (0, h - third, w, third);

    const int r = juce::jmin (h - third, 28);
    const int y = h - third - r;
    const int a = juce::jmin (w, 100);
    const int b = juce::jmin (w - a, 100);
    const int d = w - a - b;
    const int c = juce::jmin (d, 80);
    const int p = juce::jmin (d - c, 80);

    loadButton.setBounds (0, y, a, r);
    applyButton.setBounds (a, y, b, r);
    compressButton.setBounds (w - c, y, c, r);
    playButton.setBounds (w - c - p, y, p, r);
    timeline.setBounds (a + b + 5, y + 2, juce::jmax (d - c - p - 10, 0), juce::jmax (r - 4, 0));
    player.setBounds (5, 0, w - 5, y);
}

} // namespace quor
