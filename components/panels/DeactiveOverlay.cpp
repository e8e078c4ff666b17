/*
 * Keeps a set of active state bits and turns it into what the user sees: setState edits the bits,
 * refreshLabel picks the text and resized places the buttons. The picture behind them is built
 * later, when the update that resized triggers arrives: the parent is captured once, and a copy of
 * that capture gets noise and blur. Clearing the last state starts a short timer that hides the
 * overlay and drops the capture, so the next showing takes a new one. Button clicks ask their
 * questions through the Dialogs hooks first and real windows second, and most end in setState
 * again.
 */
#include "components/panels/DeactiveOverlay.h"

#include "core/main_controller/FrontendHandler.h"
#include "core/main_controller/MainController.h"
#include "tools/platform/WindowScreen.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <vector>

namespace quor
{

// ==== dialogs ==================================================================

DeactiveOverlay::Dialogs& DeactiveOverlay::Dialogs::get()
{
    // Created on first use, so hooks can be installed before any overlay exists; all overlays in
    // the process share them.
    static Dialogs d;
    return d;
}

namespace
{

// Without a usable window, or where modal loops are not compiled in, the answer is false, so
// callers have to read false as "not confirmed".
bool askYesNo (const juce::String& title, const juce::String& text)
{
    if (auto& f = DeactiveOverlay::Dialogs::get().askYesNo)
        return f (title, text);

    if (! WindowScreen::isAvailableFor (title + ": " + text))
        return false;

   #if JUCE_MODAL_LOOPS_PERMITTED
    return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, text);
   #else
    return false;
   #endif
}

// An empty File means that nothing was chosen: the user cancelled, no window is available or modal
// loops are not compiled in. buttonClicked tests for that value.
juce::File chooseDirectory (const juce::String& title, const juce::File& start)
{
    if (auto& f = DeactiveOverlay::Dialogs::get().chooseDirectory)
        return f (title, start);

    if (! WindowScreen::isAvailableFor (title))
        return {};

   #if JUCE_MODAL_LOOPS_PERMITTED
    juce::FileChooser fc (title, start, "*.*");

    if (fc.browseForDirectory())
        return fc.getResult();
   #endif

    return {};
}

// Icon 3 gives the warning symbol, any other number the information symbol.
void showMessage (const juce::String& title, const juce::String& text, int icon)
{
    if (auto& f = DeactiveOverlay::Dialogs::get().showMessage)
        return f (title, text, icon);

    WindowScreen::showMessageBoxAsync (icon == 3 ? juce::MessageBoxIconType::WarningIcon : juce::MessageBoxIconType::InfoIcon, title, text);
}

// Held inside a function so that it exists whenever the setter or the button first asks for it,
// whatever the order of static initialisation.
std::function<void (juce::Component*)>& sampleImporterLauncher()
{
    static std::function<void (juce::Component*)> launcher;
    return launcher;
}

// Tries the hook, then the installed launcher, and logs if there is neither. The editor is null
// when the overlay does not sit inside a plug-in editor.
void showSampleImporter (juce::Component* editor)
{
    if (auto& f = DeactiveOverlay::Dialogs::get().showSampleImporter)
        return f (editor);

    if (auto& launcher = sampleImporterLauncher())
        return launcher (editor);

    juce::Logger::writeToLog ("No sample installation dialog in this program");
}

// A stack blur's triangular kernel as two box passes per axis, on the image's own format.
void boxBlurPass (juce::Image& img, int radius, bool horizontal)
{
    if (radius <= 0 || ! img.isValid())
        return;

    juce::Image::BitmapData data (img, juce::Image::BitmapData::readWrite);
    // Each byte of a pixel counts as one channel, so the same loops handle pixels of any stride.
    const int w = img.getWidth(), h = img.getHeight(), channels = data.pixelStride;
    const int outer = horizontal ? h : w, inner = horizontal ? w : h;
    std::vector<int> sums ((size_t) channels);
    std::vector<juce::uint8> line ((size_t) (inner * channels));

    for (int o = 0; o < outer; ++o)
    {
        auto px = [&] (int i) { return horizontal ? data.getPixelPointer (i, o) : data.getPixelPointer (o, i); };

        // The line is copied first because the results overwrite the same pixels while the window
        // still needs their old values.
        for (int i = 0; i < inner; ++i)
            std::memcpy (line.data() + (size_t) (i * channels), px (i), (size_t) channels);

        std::fill (sums.begin(), sums.end(), 0);

        // Fills the window for pixel 0. Positions before the start repeat the edge pixel: radius 2
        // reads the pixels 0, 0, 0, 1 and 2.
        for (int k = -radius; k <= radius; ++k)
            for (int c = 0; c < channels; ++c)
                sums[(size_t) c] += line[(size_t) (juce::jlimit (0, inner - 1, k) * channels + c)];

        const int count = 2 * radius + 1;

        for (int i = 0; i < inner; ++i)
        {
            auto* dest = px (i);

            // A sum of count bytes divided by count stays within 0 to 255, so the cast loses
            // nothing.
            for (int c = 0; c < channels; ++c)
                dest[c] = (juce::uint8) (sums[(size_t) c] / count);

            // Moves the window on by one pixel: at i = 5 with radius 2 it drops pixel 3 and takes
            // in pixel 8, which leaves 4 to 8 for i = 6. The cost per pixel therefore does not
            // grow with the radius.
            const int out = juce::jlimit (0, inner - 1, i - radius), in = juce::jlimit (0, inner - 1, i + radius + 1);

            for (int c = 0; c < channels; ++c)
                sums[(size_t) c] += line[(size_t) (in * channels + c)] - line[(size_t) (out * channels + c)];
        }
    }
}

// Radius 6 becomes two passes of radius 3, which together reach 6 pixels. Radius 1 still blurs,
// because half is at least 1.
void stackBlur (juce::Image& img, int radius)
{
    const int half = juce::jmax (1, radius / 2);

    for (int pass = 0; pass < 2; ++pass)
    {
        boxBlurPass (img, half, true);
        boxBlurPass (img, half, false);
    }
}

void addNoise (juce::Image& img, float amount)
{
    if (amount <= 0.0f || ! img.isValid())
        return;

    juce::Random r;
    juce::Image::BitmapData data (img, juce::Image::BitmapData::readWrite);
    // At most three bytes of a pixel get noise; the fourth byte of a four-byte pixel stays as it
    // was.
    const int colourChannels = juce::jmin (3, data.pixelStride);

    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
        {
            auto* p = data.getPixelPointer (x, y);
            // The offset lies within amount * 255 either way, so 0.03 gives about -8 to 8. One
            // offset serves all colour channels of a pixel, which makes the noise grey.
            const int delta = juce::roundToInt ((r.nextFloat() - 0.5f) * 2.0f * amount * 255.0f);

            for (int c = 0; c < colourChannels; ++c)
                p[c] = (juce::uint8) juce::jlimit (0, 255, (int) p[c] + delta);
        }
}

} // namespace

// A later call replaces the earlier launcher; an empty function removes it.
void DeactiveOverlay::setSampleImporterLauncher (std::function<void (juce::Component*)> launcher)
{
    sampleImporterLauncher() = std::move (launcher);
}

// ==== overlay ==================================================================

const int* DeactiveOverlay::getStatesInOrder (int& num)
{
    // Most important first: refreshLabel shows the first active entry, so SamplesNotFound wins
    // over CustomInformation when both are set.
    static const int order[] = { State::AppDataDirectoryNotFound, State::CriticalCustomErrorMessage, State::SamplesNotInstalled,
                                 State::SamplesNotFound,          State::IllegalBufferSize,          State::CustomErrorMessage,
                                 State::CustomInformation };
    num = (int) juce::numElementsInArray (order);
    return order;
}

// The controller may be null: the overlay then gets no messages and "Choose Sample Folder" changes
// nothing.
DeactiveOverlay::DeactiveOverlay (MainController* controller)
    : mc (controller)
{
    // Made before the label and buttons are set up, since they take their font and drawing from
    // it.
    alertLookAndFeel = std::make_unique<AlertWindowLookAndFeel>();

    descriptionLabel.setFont (alertLookAndFeel->getAlertWindowMessageFont());
    descriptionLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    descriptionLabel.setEditable (false);
    descriptionLabel.setJustificationType (juce::Justification::centredTop);
    addAndMakeVisible (descriptionLabel);

    for (auto* b : { &chooseFolderButton, &installButton, &ignoreButton })
    {
        addAndMakeVisible (*b);
        b->setLookAndFeel (alertLookAndFeel.get());
        b->addListener (this);
    }

    if (mc != nullptr)
    {
        mc->addOverlayListener (this);

        // A message accepted before this overlay existed (a start-up error) still shows.
        if (mc->hasAcceptedOverlayMessage())
            overlayMessageSent (mc->getCurrentOverlayState(), mc->getCurrentOverlayMessage());
    }
}

DeactiveOverlay::~DeactiveOverlay()
{
    // Unregistered first, so that no message reaches an overlay that is being taken down.
    if (mc != nullptr)
        mc->removeOverlayListener (this);

    for (auto* b : { &chooseFolderButton, &installButton, &ignoreButton })
        b->setLookAndFeel (nullptr);

    cancelPendingUpdate();
    stopTimer();
    retakePoll.stopTimer();
}

// The three custom states share one text, so a newer custom message also replaces the text of one
// that is still active. For other states the message is not used.
void DeactiveOverlay::overlayMessageSent (int state, const juce::String& message)
{
    if (state == State::CriticalCustomErrorMessage || state == State::CustomErrorMessage || state == State::CustomInformation)
        customText = message;

    setState (state, true);
}

// Compares whether any state was active before and after the change, which gives four cases: first
// one set, last one cleared, still active, still inactive. A negative state changes no bit but
// still refreshes the display.
void DeactiveOverlay::setState (int state, bool on)
{
    const bool wasActive = hasActiveStates();

    if (state >= 0)
    {
        if (on)
            activeStates.setBit (state);
        else if (state <= activeStates.getHighestBit())
            activeStates.clearBit (state);
    }

    const bool isActive = hasActiveStates();

    if (! wasActive && isActive)
    {
        // A state set during the hide delay stops it: the overlay stays, at full level.
        stopTimer();
        // Level 10 is the darkest: paint turns it into an alpha of 0.66.
        fadeLevel = 10;
        // Has to come before resized, which requests the picture only for a visible overlay.
        setVisible (true);
        refreshLabel();
        resized();
    }
    else if (wasActive && ! isActive)
    {
        refreshLabel();
        // The first tick takes level 1 to 0 and hides the overlay, so there is one light stage
        // (alpha 0.066) rather than a long fade.
        fadeLevel = 1;
        startTimer (30);
        resized();
    }
    else if (isActive)
    {
        refreshLabel();
        resized();
    }
    else
    {
        // Also reached during the hide delay, when no bit is set any more: another clearing call
        // ends the delay at once.
        stopTimer();
        fadeLevel = 0;
        setVisible (false);
        parentSnapshot = {};
        retakePoll.stopTimer();
        refreshLabel();
        resized();
    }
}

juce::String DeactiveOverlay::getTextForState (int state) const
{
    if (state == State::CriticalCustomErrorMessage || state == State::CustomErrorMessage || state == State::CustomInformation)
        return customText;

    return OverlayMessageBroadcaster::getOverlayTextMessage (state);
}

void DeactiveOverlay::refreshLabel()
{
    if (! hasActiveStates())
    {
        descriptionLabel.setText ({}, juce::dontSendNotification);
        return;
    }

    int num = 0;
    auto* order = getStatesInOrder (num);

    for (int i = 0; i < num; ++i)
    {
        if (isStateActive (order[i]))
        {
            descriptionLabel.setText (getTextForState (order[i]), juce::dontSendNotification);
            return;
        }
    }

    // Reached when the active states are all missing from the priority list: the overlay shows
    // without text.
    descriptionLabel.setText ({}, juce::dontSendNotification);
}

void DeactiveOverlay::setShownArea (juce::Rectangle<int> area)
{
    if (area == shownArea)
        return;

    // Stored unclipped and clipped at each use by getShownArea, so it can be set before the
    // overlay has its size.
    shownArea = area;
    resized();
}

juce::Rectangle<int> DeactiveOverlay::getShownArea() const
{
    const auto area = shownArea.getIntersection (getLocalBounds());
    // An area wholly outside the overlay counts as empty too. In a 600 x 400 overlay (500, 0, 300,
    // 400) becomes (500, 0, 100, 400).
    return area.isEmpty() ? getLocalBounds() : area;
}

// Also called by setState and setShownArea, as the layout depends on the states as well as the
// size. The blocks run in order and each sets the buttons anew, so the last active one decides;
// the critical error comes last and hides all three buttons.
void DeactiveOverlay::resized()
{
    installButton.setVisible (false);

    // Repeated requests before the update runs are merged into one rebuild of the picture.
    if (getParentComponent() != nullptr && isVisible())
        triggerAsyncUpdate();

    if (! hasActiveStates())
        return;

    const auto area = getShownArea();
    descriptionLabel.setBounds (area.withSizeKeepingCentre (juce::jmax (0, area.getWidth() - 20), 150));

    auto centred = [area] (juce::Button& b) { b.setBounds (area.withSizeKeepingCentre (200, 32)); };

    if (isStateActive (State::CustomInformation))
    {
        chooseFolderButton.setVisible (false);
        ignoreButton.setVisible (true);
        centred (ignoreButton);
        ignoreButton.setButtonText ("OK");
    }

    if (isStateActive (State::CustomErrorMessage))
    {
        chooseFolderButton.setVisible (false);
        ignoreButton.setVisible (true);
        centred (ignoreButton);
        ignoreButton.setButtonText ("Ignore");
    }

    if (isStateActive (State::SamplesNotFound))
    {
        chooseFolderButton.setVisible (true);
        ignoreButton.setVisible (true);
        centred (chooseFolderButton);
        centred (ignoreButton);
        // The second button sits 40 pixels below the first, which leaves a gap of 8 between
        // buttons 32 high.
        ignoreButton.setTopLeftPosition (ignoreButton.getX(), chooseFolderButton.getY() + 40);
        ignoreButton.setButtonText ("Ignore");
    }

    if (isStateActive (State::SamplesNotInstalled))
    {
        // Both buttons form one block of 200 x 50 (32 plus 18): in a 600 x 400 area it starts at
        // 200, 175.
        const int x = area.getX() + (area.getWidth() - 200) / 2, y = area.getY() + (area.getHeight() - 50) / 2;
        installButton.setVisible (true);
        installButton.setBounds (x, y, 200, 32);
        chooseFolderButton.setVisible (true);
        chooseFolderButton.setBounds (x, y + 32, 200, 18);
        ignoreButton.setVisible (false);
    }

    if (isStateActive (State::CriticalCustomErrorMessage))
    {
        installButton.setVisible (false);
        chooseFolderButton.setVisible (false);
        ignoreButton.setVisible (false);
    }
}

void DeactiveOverlay::handleAsyncUpdate()
{
    rebuildBlurredImage();
    repaint();
}

// Captures the parent only if there is no snapshot, and works on a copy so that the snapshot stays
// unblurred for later levels. The base blur and the noise belong to the first build after a
// capture; later builds blur by fadeLevel alone.
void DeactiveOverlay::rebuildBlurredImage()
{
    const bool hadSnapshot = parentSnapshot.isValid();

    if (! hadSnapshot)
    {
        if (auto* parent = getParentComponent(); parent != nullptr && parent->getWidth() > 0 && parent->getHeight() > 0)
        {
            // Scripted widgets whose engine is busy draw stand-ins into it: noted, so the
            // snapshot is taken again once those engines are free.
            standIns.clear();
            // The overlay is a child of the component being captured, so it would appear in its
            // own background if it stayed visible.
            setVisible (false);

            {
                const ScriptingObjects::ScriptedLookAndFeel::StandInRecorder::Scope noteStandIns (standIns);
                parentSnapshot = parent->createComponentSnapshot (parent->getLocalBounds(), true, 1.0f);
            }

            setVisible (true);

            if (standIns.hadStandIns())
                retakePoll.startTimer (ScriptingObjects::ScriptedLookAndFeel::repaintPollMilliseconds);
            else
                retakePoll.stopTimer();
        }
    }

    if (! parentSnapshot.isValid())
    {
        blurredImage = {};
        return;
    }

    // Assigning a juce::Image shares its pixels, so without a real copy the blur would change the
    // snapshot as well.
    blurredImage = parentSnapshot.createCopy();
    const bool fresh = ! hadSnapshot;

    if (fresh)
    {
        addNoise (blurredImage, (float) fadeLevel * 0.01f);
        stackBlur (blurredImage, 6);
    }

    if (fadeLevel != 0)
        stackBlur (blurredImage, fadeLevel);

    // Added after the blur, so this grain stays sharp, while the noise above is softened.
    if (fresh)
        addNoise (blurredImage, 0.03f);
}

void DeactiveOverlay::paint (juce::Graphics& g)
{
    // Covers the interface even while no picture has been built.
    g.fillAll();

    if (blurredImage.isValid() && ! g.getClipBounds().isEmpty())
        g.drawImageAt (blurredImage, 0, 0);

    g.fillAll (juce::Colours::black.withAlpha (juce::jlimit (0.0f, 1.0f, (float) fadeLevel * 0.66f / 10.0f)));
}

// Runs during the hide delay. Above level 0 the picture is rebuilt for the new level; at 0 the
// overlay goes away together with its snapshot.
void DeactiveOverlay::timerCallback()
{
    --fadeLevel;

    if (fadeLevel >= 1)
    {
        triggerAsyncUpdate();
        return;
    }

    fadeLevel = 0;
    stopTimer();
    setVisible (false);
    parentSnapshot = {};
    retakePoll.stopTimer();
}

void DeactiveOverlay::RetakePoll::timerCallback()
{
    if (! overlay.standIns.areEnginesFree())
        return;

    // The widgets can draw themselves now: a fresh snapshot, blur and noise.
    stopTimer();
    overlay.parentSnapshot = {};
    overlay.triggerAsyncUpdate();
}

void DeactiveOverlay::buttonClicked (juce::Button* b)
{
    auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>();

    if (b == &installButton)
    {
        showSampleImporter (editor);
        return;
    }

    if (b == &chooseFolderButton)
    {
        // Asked only while the samples count as not installed; any answer but yes leads to the
        // installer.
        if (isStateActive (State::SamplesNotInstalled)
            && ! askYesNo ("Have you installed the samples yet",
                           "Use this only if you have previously installed and extracted all samples from the .qa1 file.\n"
                           "If you don't have installed them yet, press cancel to open the sample install dialogue instead"))
        {
            showSampleImporter (editor);
            return;
        }

        if (mc == nullptr)
            return;

        auto& handler = mc->getFrontendHandler();
        const auto chosen = chooseDirectory ("Select Sample Location", handler.getSampleLocation());

        if (chosen == juce::File())
            return;

        // On failure the states stay as they were, so the buttons remain for another try.
        if (const auto r = handler.writeSampleFolderRedirect (chosen); r.failed())
        {
            showMessage (FrontendHandler::sampleFolderNotChangedTitle, r.getErrorMessage(), 3);
            return;
        }

        if (! handler.getSampleLocation().isDirectory())
        {
            setState (State::SamplesNotFound, true);
            return;
        }

        // This product plays no samples: an existing folder holds all it needs.
        const bool found = true;
        showMessage ("Sample Folder changed",
                     "The sample folder was relocated, but you might need to open a new instance of this plugin before it can be used.", 0);
        // Clears both sample states, and the overlay hides if no other state is left.
        setState (State::SamplesNotFound, ! found);
        setState (State::SamplesNotInstalled, ! found);
        return;
    }

    // One click can clear two states: the custom error, then SamplesNotFound. An active
    // CustomInformation ends the click early, so SamplesNotFound then needs a second one. The
    // critical error is not cleared here.
    if (b == &ignoreButton)
    {
        if (isStateActive (State::CustomErrorMessage))
            setState (State::CustomErrorMessage, false);

        if (isStateActive (State::CustomInformation))
        {
            setState (State::CustomInformation, false);
            return;
        }

        if (isStateActive (State::SamplesNotFound))
            setState (State::SamplesNotFound, false);
    }
}

} // namespace quor
