/*
 * Shows one audio buffer's waveform, playback range and loop markers, and turns drops, clicks and
 * browser choices into loads. User loads meet in loadFromUser, which hands a reference string to
 * the buffer; the buffer answers through its listener callbacks, and applyLoaded passes the
 * channels to the thumbnail. Dragging the area goes the other way: rangeChanged writes its range
 * into the buffer. The buffer is held weakly, so its pointer is fetched and checked before use.
 * Load and modification callbacks are passed to the message thread before they touch the thumbnail
 * or the area.
 */
#include "tools/complex_data/MultiChannelAudioBufferDisplay.h"

#include "tools/events/CallOnMessageThreadSafe.h"
#include "tools/platform/WindowScreen.h"

namespace quor
{

namespace
{
// A function-local static is built on the first call, so it is ready whatever order other statics
// start in. The reference lets setFormatRegistration assign through it.
std::function<void (juce::AudioFormatManager&)>& formatRegistration()
{
    static std::function<void (juce::AudioFormatManager&)> f = [] (juce::AudioFormatManager& m) { m.registerBasicFormats(); };
    return f;
}

// A small loop glyph: two arrows chasing each other round a rounded rectangle.
juce::Path createLoopSymbol()
{
    juce::Path p;
    p.addRoundedRectangle (0.0f, 2.0f, 20.0f, 8.0f, 4.0f);
    juce::Path inner;
    inner.addRoundedRectangle (2.0f, 4.0f, 16.0f, 4.0f, 2.0f);
    p.addPath (inner);
    // Even-odd filling makes the inner rectangle a hole: 20 x 8 outside and 16 x 4 inside leave a
    // band 2 units thick.
    p.setUsingNonZeroWinding (false);
    p.addTriangle (11.0f, 0.0f, 15.0f, 3.0f, 11.0f, 6.0f);
    p.addTriangle (9.0f, 6.0f, 5.0f, 9.0f, 9.0f, 12.0f);
    return p;
}
} // namespace

void MultiChannelAudioBufferDisplay::setFormatRegistration (std::function<void (juce::AudioFormatManager&)> f)
{
    // A null function is ignored, so canLoadFile can call the stored one without a check; calling
    // an empty std::function throws.
    if (f != nullptr)
        formatRegistration() = std::move (f);
}

bool MultiChannelAudioBufferDisplay::canLoadFile (const juce::String& path)
{
    // Comes before the File is built, because juce::File expects an absolute path and dragged text
    // can be anything.
    if (! juce::File::isAbsolutePath (path))
        return false;

    const juce::File f (path);

    if (! f.existsAsFile())
        return false;

    const auto extension = f.getFileExtension();

    if (extension.isEmpty())
        return false;

    juce::AudioFormatManager formats;
    formatRegistration() (formats);

    for (auto* format : formats)
        for (const auto& e : format->getFileExtensions())
            if (e.equalsIgnoreCase (extension))
                return true;

    return false;
}

// Cuts in order: backslashes become slashes, then the text up to the last closing brace goes, then
// the folders. "{ROOT}drums\kick.wav" becomes "{ROOT}drums/kick.wav", "drums/kick.wav" and finally
// "kick.wav". A mark that isn't found leaves the string whole, so a bare file name passes
// unchanged.
juce::String MultiChannelAudioBufferDisplay::getFileNameToShow (const juce::String& reference)
{
    return reference.replaceCharacter ('\\', '/')
        .fromLastOccurrenceOf ("}", false, false)
        .fromLastOccurrenceOf ("/", false, false);
}

//==============================================================================
MultiChannelAudioBufferDisplay::MultiChannelAudioBufferDisplay()
{
    setColour (0, juce::Colour (0xff555555));
    auto* laf = new BufferLookAndFeel();
    getThumbnail()->setLookAndFeel (laf);
    ComplexDataUIBase::EditorBase::setSpecialLookAndFeel (laf, true);
    setOpaque (true);

    auto* area = new SampleArea (0, this);
    areas.add (area);
    addAndMakeVisible (area);
    area->setAreaEnabled (true);
    addAreaListener (this);

    loopSymbol = createLoopSymbol();
}

MultiChannelAudioBufferDisplay::~MultiChannelAudioBufferDisplay()
{
    // Detaches first, while the thumbnail and the area that applyLoaded touches still exist.
    setAudioFile (nullptr);
    removeAreaListener (this);
    chooser.reset();
    getThumbnail()->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
    // Messages still queued by bufferWasLoaded or the file browser hold weak references; from here
    // on they find null and do nothing.
    masterReference.clear();
}

void MultiChannelAudioBufferDisplay::setComplexDataUIBase (ComplexDataUIBase* newData)
{
    // Null and data of another type fail the cast and leave the present buffer attached; detaching
    // goes through setAudioFile (nullptr).
    if (auto* b = dynamic_cast<MultiChannelAudioBuffer*> (newData))
        setAudioFile (b);
}

void MultiChannelAudioBufferDisplay::setAudioFile (MultiChannelAudioBuffer* newBuffer)
{
    // Setting the same buffer again ends here, so the listener isn't added twice and the waveform
    // isn't rebuilt.
    if (newBuffer == buffer.get())
        return;

    if (auto* old = buffer.get())
        old->removeListener (this);

    buffer = newBuffer;
    // Called by hand because the new buffer may have been filled before this display listens to
    // it; with null it empties the thumbnail.
    bufferWasLoaded();

    if (newBuffer != nullptr)
        newBuffer->addListener (this);
}

void MultiChannelAudioBufferDisplay::setSpecialLookAndFeel (juce::LookAndFeel* laf, bool shouldOwn)
{
    // The thumbnail has a look-and-feel of its own and wouldn't inherit the editor's. It switches
    // first, so it no longer points at an object the base may replace.
    getThumbnail()->setLookAndFeel (laf);
    ComplexDataUIBase::EditorBase::setSpecialLookAndFeel (laf, shouldOwn);
}

void MultiChannelAudioBufferDisplay::setShowLoop (bool shouldShow)
{
    if (shouldShow == showLoop)
        return;

    showLoop = shouldShow;
    callOnMessageThreadSafe (this, [] (MultiChannelAudioBufferDisplay& d) { d.repaint(); });
}

void MultiChannelAudioBufferDisplay::setShowFileName (bool shouldShow)
{
    showFileName = shouldShow;
    repaint();
}

juce::String MultiChannelAudioBufferDisplay::getReferenceText() const
{
    if (auto* b = buffer.get())
    {
        const auto r = b->toBase64String();
        return r == "-1" ? juce::String() : r;
    }

    return {};
}

//==============================================================================
void MultiChannelAudioBufferDisplay::bufferWasLoaded()
{
    // On the message thread the load is applied before returning. Other threads post a message
    // that reads the buffer when it runs, so after several quick loads it shows the latest state.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        applyLoaded();
        return;
    }

    juce::WeakReference<MultiChannelAudioBufferDisplay> weakThis (this);
    juce::MessageManager::callAsync ([weakThis]
                                     {
                                         if (auto* d = weakThis.get())
                                             d->applyLoaded();
                                     });
}

void MultiChannelAudioBufferDisplay::applyLoaded()
{
    auto* th = getThumbnail();

    if (auto* b = buffer.get())
    {
        const auto rate = b->getSampleRate();
        th->setBuffer (rate > 0.0 ? rate : th->getSampleRate(), b->getChannelBuffer (0, true), b->getChannelBuffer (1, true));

        if (b->getTotalRange().isEmpty())
            th->clear();

        // Markers appear when the loop differs from the playback range: with a range of 0 to 1000,
        // a loop of 200 to 800 is shown and one of 0 to 1000 is not.
        setShowLoop (b->getLoopRange (false) != b->getCurrentRange());
    }
    else
    {
        th->setBuffer (juce::var(), juce::var());
        // The thumbnail's setBuffer returns early when its old and new left channels are both
        // empty, so clear makes sure that nothing stays drawn.
        th->clear();
        setShowLoop (false);
    }

    updateRanges (nullptr);
}

void MultiChannelAudioBufferDisplay::bufferWasModified()
{
    callOnMessageThreadSafe (this, [] (MultiChannelAudioBufferDisplay& d) { d.updateRanges (nullptr); });
}

void MultiChannelAudioBufferDisplay::sampleIndexChanged (int newSampleIndex)
{
    if (auto* b = buffer.get())
    {
        const auto length = b->getCurrentRange().getLength();

        // An empty range would mean a division by zero. Otherwise index 250 in a range of 1000
        // samples gives position 0.25.
        if (length > 0)
            setPlaybackPosition ((double) newSampleIndex / (double) length);
    }
}

void MultiChannelAudioBufferDisplay::updateRanges (SampleArea* areaToSkip)
{
    if (auto* a = getSampleArea (0))
    {
        auto* b = buffer.get();
        a->setSampleRange (b != nullptr ? b->getCurrentRange() : juce::Range<int>());
        a->repaint();
    }

    refreshSampleAreaBounds (areaToSkip);
}

double MultiChannelAudioBufferDisplay::getSampleRate() const
{
    auto* b = buffer.get();
    return b != nullptr ? b->getSampleRate() : 0.0;
}

void MultiChannelAudioBufferDisplay::rangeChanged (AudioDisplayComponent*, int)
{
    if (auto* b = buffer.get())
        if (auto* a = getSampleArea (0))
            b->setRange (a->getSampleRange());
}

//==============================================================================
void MultiChannelAudioBufferDisplay::loadFromUser (const juce::String& reference)
{
    auto* b = buffer.get();

    // The current reference loads nothing, so it leaves no undo step either.
    if (b == nullptr || b->toBase64String() == reference)
        return;

    // The flag lives in the buffer, so its old value is put back afterwards; otherwise later loads
    // that the user didn't ask for would go through undo as well.
    const bool wasLoadingWithUndo = b->isLoadingWithUndo();
    b->setLoadWithUndo (true);
    b->fromBase64String (reference);

    // Fetched again because loading can run callbacks that delete the buffer, and b would then
    // dangle.
    if (auto* stillThere = buffer.get())
        stillThere->setLoadWithUndo (wasLoadingWithUndo);
}

juce::File MultiChannelAudioBufferDisplay::getBrowserStartFolder() const
{
    auto* b = buffer.get();

    if (b == nullptr || b->getProvider() == nullptr)
        return {};

    auto provider = b->getProvider();
    const auto current = provider->parseFileReference (b->toBase64String());

    if (current.existsAsFile())
        return current.getParentDirectory();

    return provider->getRootDirectory();
}

void MultiChannelAudioBufferDisplay::openFileBrowser (const juce::File& startFolder)
{
    if (! WindowScreen::isAvailableFor ("Load File"))
        return;

    // Kept in a member because launchAsync returns at once and the chooser must live until its
    // callback runs.
    chooser = std::make_unique<juce::FileChooser> ("Load File", startFolder, getFilePatterns(), true);
    juce::WeakReference<MultiChannelAudioBufferDisplay> weakThis (this);

    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [weakThis] (const juce::FileChooser& fc)
                          {
                              const auto f = fc.getResult();

                              // The display may be deleted while the dialog is open. A cancelled
                              // dialog gives an empty File, which doesn't exist as a file and so
                              // loads nothing.
                              if (auto* d = weakThis.get())
                                  if (f.existsAsFile())
                                      d->loadFromUser (f.getFullPathName());
                          });
}

void MultiChannelAudioBufferDisplay::mouseDown (const juce::MouseEvent& e)
{
    auto* b = buffer.get();

    if (b == nullptr || b->getProvider() == nullptr)
        return;

    if (e.mods.isPopupMenu() || (loadWithLeftClick && e.mods.isLeftButtonDown()))
        openFileBrowser (getBrowserStartFolder());
}

void MultiChannelAudioBufferDisplay::mouseDoubleClick (const juce::MouseEvent&)
{
    if (buffer != nullptr)
        loadFromUser ({});
}

bool MultiChannelAudioBufferDisplay::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One file at a time, since the display edits one buffer; filesDropped takes the first entry.
    return files.size() == 1 && canLoadFile (files[0]);
}

void MultiChannelAudioBufferDisplay::filesDropped (const juce::StringArray& files, int, int)
{
    if (! files.isEmpty())
        loadFromUser (files[0]);
}

bool MultiChannelAudioBufferDisplay::isInterestedInDragSource (const SourceDetails& details)
{
    return canLoadFile (details.description.toString());
}

void MultiChannelAudioBufferDisplay::itemDragEnter (const SourceDetails& details)
{
    dragOver = isInterestedInDragSource (details);
    repaint();
}

void MultiChannelAudioBufferDisplay::itemDragExit (const SourceDetails&)
{
    dragOver = false;
    repaint();
}

void MultiChannelAudioBufferDisplay::itemDropped (const SourceDetails& details)
{
    dragOver = false;
    loadFromUser (details.description.toString());
}

//==============================================================================
void MultiChannelAudioBufferDisplay::paint (juce::Graphics& g)
{
    bgColour = findColour (0);
    g.fillAll (bgColour);

    if (dragOver)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
        g.drawRect (getLocalBounds(), 2);
    }
}

void MultiChannelAudioBufferDisplay::paintOverChildren (juce::Graphics& g)
{
    auto* laf = getThumbnailLookAndFeel();
    juce::Font font (14.0f);
    g.setFont (font);
    auto* b = buffer.get();

    const auto hint = getHintText();
    const int hintWidth = (int) std::ceil (font.getStringWidthFloat (hint));

    // The box is 20 pixels wider than the text and keeps at least 5 clear on each side: a 280
    // pixel hint gets a 300 pixel box and needs a display wider than 310.
    if (laf != nullptr && hintWidth + 30 < getWidth() && (b == nullptr || b->getCurrentRange().isEmpty()))
    {
        const int w = hintWidth + 20;
        laf->drawThumbnailText (g, *this, hint, { (getWidth() - w) / 2, (getHeight() - 20) / 2, w, 20 });
    }

    AudioDisplayComponent::paintOverChildren (g);

    const auto reference = getReferenceText();

    if (laf != nullptr && showFileName && reference.isNotEmpty())
    {
        const auto name = getFileNameToShow (reference);
        const int w = (int) std::ceil (font.getStringWidthFloat (name)) + 20;
        laf->drawThumbnailText (g, *this, name, { getWidth() - w - 5, 5, w, 20 });
    }

    if (! showLoop || b == nullptr)
        return;

    const auto total = b->getTotalRange().getLength();

    if (total <= 0 || b->getChannelBuffer (0, true).isVoid())
        return;

    const auto loop = b->getLoopRange (false);
    // Positions are scaled over the total range, not the playback range: 1000 samples on 500
    // pixels give 0.5, so a loop of 200 to 800 has its lines at 100 and 400. The jmin below keeps
    // the start from lying right of the end.
    const auto scale = (float) getWidth() / (float) total;
    loopEndX = (float) loop.getEnd() * scale;
    loopStartX = juce::jmin (loopEndX, (float) loop.getStart() * scale);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x99));
    g.fillRect ((int) loopStartX, 0, 1, getHeight());
    g.fillRect ((int) loopEndX, 0, 1, getHeight());

    juce::Path markers;
    markers.addTriangle (loopStartX + 1.0f, 0.0f, loopStartX + 11.0f, 0.0f, loopStartX + 1.0f, 10.0f);
    markers.addTriangle (loopEndX, 0.0f, loopEndX - 10.0f, 0.0f, loopEndX, 10.0f);
    g.fillPath (markers);

    // A copy, since applyTransform would otherwise change the stored symbol at each paint. The 20
    // x 12 glyph keeps its proportions and is scaled by 10/12 to fit the height of 10.
    auto symbol = loopSymbol;
    symbol.applyTransform (symbol.getTransformToScaleToFit ({ loopStartX + 6.0f, 4.0f, 20.0f, 10.0f }, true));
    g.fillPath (symbol);
}

} // namespace quor
