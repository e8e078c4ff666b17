/*
 * Drives the audio buffer display and the editor with its mode buttons through synthetic mouse,
 * drag and load calls, then checks the shared buffer, the component bounds and rendered pixels.
 * The fixture gives each test a fresh buffer with a file provider and an undo manager, plus a
 * temporary folder for the audio that sox writes. Loads pass from display to buffer and back to
 * the display, so many tests check both ends. Tests that involve another thread or a button click
 * have to pump the message loop before the result can be seen.
 */
#include "EditorTestSupport.h"
#include "quor_test/CapturedLog.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "tools/complex_data/ComplexDataEditors.h"
#include "tools/complex_data/MultiChannelAudioBufferDisplay.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
using test::editors::mouseAt;
using test::editors::snapshot;

// Records the overlay texts the display draws.
struct TextRecorder : public MultiChannelAudioBufferDisplay::BufferLookAndFeel
{
    // Text and area are added together, so the same index in both arrays belongs to one draw call.
    void drawThumbnailText (juce::Graphics& g, juce::Component& c, const juce::String& text, juce::Rectangle<int> area) override
    {
        texts.add (text);
        areas.add (area);
        // The base class still draws, so recording doesn't change the picture.
        BufferLookAndFeel::drawThumbnailText (g, c, text, area);
    }

    juce::StringArray texts;
    juce::Array<juce::Rectangle<int>> areas;
};

// A display whose browser only records where it would start.
struct BrowsingDisplay : public MultiChannelAudioBufferDisplay
{
    // Replaces the real browser, so a click can be tested without a dialog opening.
    void openFileBrowser (const juce::File& startFolder) override
    {
        ++numBrowsers;
        lastStart = startFolder;
    }

    int numBrowsers = 0;
    juce::File lastStart;
};

juce::File writeSox (const juce::File& folder, const juce::String& name, double seconds)
{
    const auto f = folder.getChildFile (name);
    const int rc = test::runProgram ({ "sox", "-n", "-r", "44100", "-b", "16", "-c", "2", f.getFullPathName(), "synth",
                                       juce::String (seconds), "sine", "440" });
    return rc == 0 ? f : juce::File();
}

struct AudioBufferDisplayFixture : public ::testing::Test
{
    void SetUp() override
    {
        // The skip returns from SetUp at once, so folder and buffer stay unset and the test body
        // doesn't run.
        if (! test::hasDisplay())
            GTEST_SKIP() << "no display";

        folder = test::createUniqueTemporaryFolder ("buffer-display");
        buffer = new MultiChannelAudioBuffer();
        buffer->setProvider (new AudioFileDataProvider());
        buffer->setUndoManager (&um);
    }

    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when folder is still an empty File and there
        // is nothing to delete.
        if (folder.isDirectory())
            folder.deleteRecursively();
    }

    // Renders the display once with the recorder attached to its thumbnail. The lists are cleared
    // first, so they hold the texts of this one paint.
    void paintWith (MultiChannelAudioBufferDisplay& d, TextRecorder& laf)
    {
        laf.texts.clear();
        laf.areas.clear();
        d.getThumbnail()->setLookAndFeel (&laf);
        snapshot (d);
        // Detached again because a recorder declared after the display is destroyed before it.
        d.getThumbnail()->setLookAndFeel (nullptr);
    }

    juce::File folder;
    juce::UndoManager um;
    MultiChannelAudioBuffer::Ptr buffer;
};

// Fixes the limit as a strict comparison: at the hint's width plus 30 nothing is drawn, one pixel
// more and it appears.
TEST_F (AudioBufferDisplayFixture, TheHintNeedsItsWidthPlusThirty)
{
    const int hintWidth = (int) std::ceil (juce::Font (14.0f).getStringWidthFloat (MultiChannelAudioBufferDisplay::getHintText()));
    TextRecorder laf;

    for (const auto& [width, shown] : { std::pair<int, bool> { hintWidth + 31, true }, { hintWidth + 30, false }, { 50, false } })
    {
        MultiChannelAudioBufferDisplay d;
        d.setSize (width, 80);
        d.setAudioFile (buffer.get());
        paintWith (d, laf);
        EXPECT_EQ (laf.texts.contains (MultiChannelAudioBufferDisplay::getHintText()), shown) << width;

        if (shown)
        {
            // The text box is 20 wider than the hint and 20 high, centred in the display: (80 -
            // 20) / 2 puts its top at 30.
            const int w = hintWidth + 20;
            EXPECT_EQ (laf.areas[0], juce::Rectangle<int> ((width - w) / 2, 30, w, 20));

            // On screen: the dark text box in the middle over the grey background.
            const auto img = snapshot (d);
            // The corner lies outside the box and shows the plain background.
            EXPECT_EQ (img.getPixelAt (2, 2).getARGB(), 0xff555555u);
            // Two pixels inside the box's left and top edges, clear of the centred text.
            EXPECT_LT (img.getPixelAt (width / 2 - w / 2 + 2, 32).getBrightness(), 0.25f);
        }
    }
}

// Follows a load from the display into the buffer and back, then the name overlay, and at last an
// edge drag that narrows the buffer's range.
TEST_F (AudioBufferDisplayFixture, LoadedFilesShowTheirNameAndTheHintGoes)
{
    ASSERT_TRUE (test::isProgramAvailable ({ "sox", "--version" }));
    const auto wav = writeSox (folder, "tone.wav", 0.5);
    ASSERT_TRUE (wav.existsAsFile());

    MultiChannelAudioBufferDisplay d;
    d.setSize (500, 100);
    d.setAudioFile (buffer.get());
    d.loadFromUser (wav.getFullPathName());

    // Half a second at 44100 Hz is 22050 samples.
    EXPECT_EQ (buffer->getTotalRange().getLength(), 22050);
    EXPECT_EQ (d.getTotalSampleAmount(), 22050);
    EXPECT_EQ (d.getSampleArea (0)->getBounds(), juce::Rectangle<int> (0, 0, 500, 100));
    EXPECT_TRUE (d.getThumbnail()->isStereo());

    TextRecorder laf;
    paintWith (d, laf);
    // Comparing the whole list also proves that the hint is no longer drawn.
    EXPECT_EQ (laf.texts, juce::StringArray ("tone.wav"));
    // The name ends 5 pixels before the right side of the 500 wide display.
    EXPECT_EQ (laf.areas[0].getRight(), 495);

    d.setShowFileName (false);
    paintWith (d, laf);
    // With the name off the list is empty, so the hint doesn't come back in its place.
    EXPECT_TRUE (laf.texts.isEmpty());

    // Multi-sample and Windows references show only their last path component.
    EXPECT_EQ (MultiChannelAudioBufferDisplay::getFileNameToShow ("{XYZ::SFZ}C:\\samples\\piano\\grand.sfz"), "grand.sfz");
    EXPECT_EQ (MultiChannelAudioBufferDisplay::getFileNameToShow ("{XYZ::SampleMap}MyMap"), "MyMap");
    EXPECT_EQ (MultiChannelAudioBufferDisplay::getFileNameToShow ("/a/b/c.wav"), "c.wav");

    // The area's range goes back to the buffer when an edge is released.
    auto& area = *d.getSampleArea (0);
    auto& edge = area.getRightEdge();
    // Positions are relative to the edge: from 4 to -246 is 250 pixels to the left, half of the
    // 500 wide area.
    const juce::Point<float> from (4.0f, 10.0f), to (-246.0f, 10.0f);
    auto down = mouseAt (edge, from, juce::ModifierKeys::leftButtonModifier, from);
    // The handlers are called directly, so each event is passed on by hand, first to the edge and
    // then to the area.
    edge.mouseDown (down);
    area.mouseDown (down);
    auto dragged = mouseAt (edge, to, juce::ModifierKeys::leftButtonModifier, from, 1, true);
    edge.mouseDrag (dragged);
    area.mouseDrag (dragged);
    auto up = mouseAt (edge, to, {}, from, 1, true);
    edge.mouseUp (up);
    area.mouseUp (up);
    // Half the width stands for half the samples, 22050 / 2 = 11025, and the thumbnail's right
    // bound moves to pixel 250.
    EXPECT_EQ (buffer->getCurrentRange(), juce::Range<int> (0, 11025));
    EXPECT_EQ (d.getThumbnail()->getRightBound(), 250);
}

// Checks which file lists are accepted, then loads one file through an internal drag and another
// through an external drop.
TEST_F (AudioBufferDisplayFixture, DropsTakeOneLoadableFile)
{
    ASSERT_TRUE (test::isProgramAvailable ({ "sox", "--version" }));
    const auto wav = writeSox (folder, "a.wav", 0.1);
    const auto upper = folder.getChildFile ("B.WAV");
    ASSERT_TRUE (wav.copyFileTo (upper));
    const auto text = folder.getChildFile ("notes.txt");
    text.replaceWithText ("not audio");

    MultiChannelAudioBufferDisplay d;
    d.setSize (300, 100);
    d.setAudioFile (buffer.get());

    EXPECT_TRUE (d.isInterestedInFileDrag ({ wav.getFullPathName() }));
    EXPECT_TRUE (d.isInterestedInFileDrag ({ upper.getFullPathName() })); // extensions in any case
    // Both files are loadable by themselves, so it is their number that is refused.
    EXPECT_FALSE (d.isInterestedInFileDrag ({ wav.getFullPathName(), upper.getFullPathName() }));
    EXPECT_FALSE (d.isInterestedInFileDrag ({ text.getFullPathName() }));
    EXPECT_FALSE (d.isInterestedInFileDrag ({ "a.wav" }));                       // not absolute
    EXPECT_FALSE (d.isInterestedInFileDrag ({ folder.getFullPathName() }));      // a folder
    EXPECT_FALSE (d.isInterestedInFileDrag ({ folder.getChildFile ("gone.wav").getFullPathName() }));
    EXPECT_FALSE (d.isInterestedInFileDrag ({}));

    // An internal drag: hovering marks the display, leaving unmarks it, dropping loads.
    juce::Component source;
    // For an internal drag the path travels as the description of the source details.
    juce::DragAndDropTarget::SourceDetails details (wav.getFullPathName(), &source, {});
    d.itemDragEnter (details);
    EXPECT_TRUE (d.isDragOver());
    const auto img = snapshot (d);
    // The mark is a brighter outline, so the pixel on the left side is compared with one just
    // inside it.
    EXPECT_GT (img.getPixelAt (0, 50).getBrightness(), img.getPixelAt (5, 50).getBrightness());
    d.itemDragExit (details);
    EXPECT_FALSE (d.isDragOver());

    juce::DragAndDropTarget::SourceDetails badDetails (text.getFullPathName(), &source, {});
    d.itemDragEnter (badDetails);
    EXPECT_FALSE (d.isDragOver());

    d.itemDropped (details);
    EXPECT_EQ (buffer->toBase64String(), wav.getFullPathName());
    // Closes the first load's transaction. Without it both loads could be undone as one step, and
    // the undo below would not stop at the first file.
    um.beginNewTransaction();

    d.filesDropped ({ upper.getFullPathName() }, 10, 10);
    EXPECT_EQ (buffer->toBase64String(), upper.getFullPathName());
    EXPECT_TRUE (um.canUndo());
    um.undo();
    EXPECT_EQ (buffer->toBase64String(), wav.getFullPathName());
}

// Tries text under an audio name, a file cut off early and a valid file without samples. Each must
// log its name and leave the loaded reference, the range and the display's sample count as they
// were.
TEST_F (AudioBufferDisplayFixture, BadFilesLeaveTheOldBufferAndSaySo)
{
    ASSERT_TRUE (test::isProgramAvailable ({ "sox", "--version" }));
    const auto wav = writeSox (folder, "good.wav", 0.2);
    ASSERT_TRUE (wav.existsAsFile());

    const auto fake = folder.getChildFile ("fake.wav");
    fake.replaceWithText ("this is text, not a RIFF file");

    juce::MemoryBlock bytes;
    wav.loadFileAsData (bytes);
    const auto truncated = folder.getChildFile ("cut.wav");
    truncated.replaceWithData (bytes.getData(), 20); // inside the header

    const auto empty = folder.getChildFile ("empty.wav");
    // Trimming to a length of zero makes a well-formed file with no samples, so the refusal can't
    // come from a broken header.
    ASSERT_EQ (test::runProgram ({ "sox", "-n", "-r", "44100", "-b", "16", "-c", "1", empty.getFullPathName(), "trim", "0", "0" }), 0);

    MultiChannelAudioBufferDisplay d;
    d.setSize (300, 100);
    d.setAudioFile (buffer.get());
    d.filesDropped ({ wav.getFullPathName() }, 0, 0);
    // 0.2 seconds at 44100 Hz is 8820 samples, the count each failed drop must leave in place.
    ASSERT_EQ (buffer->getTotalRange().getLength(), 8820);

    for (const auto& bad : { fake, truncated, empty })
    {
        // A new log for each file keeps an earlier file's message from satisfying the check.
        test::CapturedLog log;
        d.filesDropped ({ bad.getFullPathName() }, 0, 0);
        EXPECT_TRUE (log.contains (bad.getFileName() + " can't be loaded")) << bad.getFileName() << ": " << log.getLines().joinIntoString ("|");
        EXPECT_EQ (buffer->toBase64String(), wav.getFullPathName());
        EXPECT_EQ (buffer->getTotalRange().getLength(), 8820);
        EXPECT_EQ (d.getTotalSampleAmount(), 8820);
    }
}

// Covers unloading by double click with its undo, then which mouse buttons open the browser and in
// which folder it starts.
TEST_F (AudioBufferDisplayFixture, DoubleClickUnloadsAndUndoRestores)
{
    ASSERT_TRUE (test::isProgramAvailable ({ "sox", "--version" }));
    const auto wav = writeSox (folder, "loop.wav", 0.2);

    BrowsingDisplay d;
    d.setSize (300, 100);
    d.setAudioFile (buffer.get());

    // Double-clicking an empty display changes nothing.
    d.mouseDoubleClick (mouseAt (d, { 50.0f, 50.0f }, {}, { 50.0f, 50.0f }, 2));
    EXPECT_TRUE (buffer->toBase64String().isEmpty());
    // An unload with nothing loaded must not leave an empty step in the undo history.
    EXPECT_FALSE (um.canUndo());

    d.loadFromUser (wav.getFullPathName());
    // Separates the load from the unload that follows, so one undo brings the file back instead of
    // removing the load too.
    um.beginNewTransaction();
    EXPECT_FALSE (d.getThumbnail()->hasNothingToDraw());

    d.mouseDoubleClick (mouseAt (d, { 50.0f, 50.0f }, {}, { 50.0f, 50.0f }, 2));
    EXPECT_TRUE (buffer->toBase64String().isEmpty());
    EXPECT_EQ (buffer->getTotalRange().getLength(), 0);
    EXPECT_TRUE (d.getThumbnail()->hasNothingToDraw());

    um.undo();
    EXPECT_EQ (buffer->toBase64String(), wav.getFullPathName());
    EXPECT_EQ (buffer->getTotalRange().getLength(), 8820);
    EXPECT_FALSE (d.getThumbnail()->hasNothingToDraw());

    // Right click (or control click) opens the browser in the current file's folder; a
    // plain left click only with loadWithLeftClick.
    d.mouseDown (mouseAt (d, { 20.0f, 20.0f }, test::editors::rightButton()));
    EXPECT_EQ (d.numBrowsers, 1);
    EXPECT_EQ (d.lastStart, folder);
    d.mouseDown (mouseAt (d, { 20.0f, 20.0f }));
    // The count stays at 1, so the plain left click opened nothing.
    EXPECT_EQ (d.numBrowsers, 1);
    d.setLoadWithLeftClick (true);
    d.mouseDown (mouseAt (d, { 20.0f, 20.0f }));
    EXPECT_EQ (d.numBrowsers, 2);

    // Without a file the browser starts at the provider's root; without a provider never.
    d.loadFromUser ({});
    // The parent folder differs from the last start folder, so the check below can tell the
    // provider's root from a remembered folder.
    buffer->getProvider()->setRootDirectory (folder.getParentDirectory());
    d.mouseDown (mouseAt (d, { 20.0f, 20.0f }, test::editors::rightButton()));
    EXPECT_EQ (d.lastStart, folder.getParentDirectory());
    buffer->setProvider (nullptr);
    d.mouseDown (mouseAt (d, { 20.0f, 20.0f }, test::editors::rightButton()));
    // Three browsers in all: the first right click, the left click after it was enabled, and the
    // one at the provider's root. The click without a provider adds none.
    EXPECT_EQ (d.numBrowsers, 3);
}

// A loop over the whole buffer shows no markers; a smaller one does. The two renderings share the
// same audio and size, so the markers are what differs between them.
TEST_F (AudioBufferDisplayFixture, LoopMarkersOnlyForASmallerLoop)
{
    juce::AudioBuffer<float> audio (1, 1000);
    for (int i = 0; i < 1000; ++i)
        audio.setSample (0, i, 0.5f * std::sin ((float) i * 0.05f));

    buffer->loadFromBuffer (audio, 44100.0);
    // The range covers all 1000 samples, which counts as having no loop to show.
    buffer->setLoopRange ({ 0, 1000 });

    MultiChannelAudioBufferDisplay d;
    d.setSize (500, 100);
    d.setAudioFile (buffer.get());
    EXPECT_FALSE (d.isShowingLoop());
    const auto withoutLoop = snapshot (d);

    buffer->setLoopRange ({ 200, 600 });
    buffer->loadFromBuffer (audio, 44100.0); // a load tells the display
    // Set once more after the load and followed by a direct notification, so the display reads 200
    // to 600 whatever the load did to the range.
    buffer->setLoopRange ({ 200, 600 });
    d.bufferWasLoaded();
    ASSERT_TRUE (d.isShowingLoop());

    const auto withLoop = snapshot (d);
    // 1000 samples over 500 pixels is half a pixel each, so samples 200 and 600 land at 100 and
    // 300.
    EXPECT_FLOAT_EQ (d.getLoopStartX(), 100.0f);
    EXPECT_FLOAT_EQ (d.getLoopEndX(), 300.0f);

    // The marker lines at 100 and 300 and the triangles beside them, nothing at 200.
    auto brighter = [&] (int x, int y) { return withLoop.getPixelAt (x, y).getBrightness() > withoutLoop.getPixelAt (x, y).getBrightness() + 0.05f; };
    EXPECT_TRUE (brighter (100, 60));
    EXPECT_TRUE (brighter (300, 60));
    // The triangles sit at the top and point into the loop: 3 pixels right of the start line and 3
    // left of the end line.
    EXPECT_TRUE (brighter (103, 2));
    EXPECT_TRUE (brighter (297, 2));
    EXPECT_FALSE (brighter (200, 60));
}

// A load on a worker thread must reach the display through the message loop, and an update still
// waiting must do no harm once its display is deleted.
TEST_F (AudioBufferDisplayFixture, LoadsFromAnotherThreadArriveOnTheMessageThread)
{
    juce::AudioBuffer<float> audio (2, 500);
    audio.clear();
    audio.setSample (0, 10, 0.9f);

    MultiChannelAudioBufferDisplay d;
    d.setSize (500, 100);
    d.setAudioFile (buffer.get());

    std::thread loader ([&] { buffer->loadFromBuffer (audio, 48000.0); });
    // Joining first means the load itself has finished; what is left to wait for is the update on
    // the message thread.
    loader.join();
    ASSERT_TRUE (test::pumpUntil ([&] { return d.getTotalSampleAmount() == 500; }, 5000));
    EXPECT_DOUBLE_EQ (d.getSampleRate(), 48000.0);
    EXPECT_EQ (d.getSampleArea (0)->getBounds().getWidth(), 500);

    // A display gone before the posted update arrives is skipped.
    auto* doomed = new MultiChannelAudioBufferDisplay();
    doomed->setAudioFile (buffer.get());
    std::thread again ([&] { buffer->loadFromBuffer (audio, 44100.0); });
    again.join();
    // Deleted before any message is delivered, so the posted update finds its display gone when
    // the queue is pumped below.
    delete doomed;
    EXPECT_TRUE (test::editors::deliverPostedMessages());

    // The display index moves the ruler to that share of the playback range.
    d.sampleIndexChanged (250);
    // 250 of 500 samples is a share of 0.5.
    EXPECT_DOUBLE_EQ (d.getPlaybackPosition(), 0.5);
}

//==============================================================================
// A provider for the mode buttons: "{XYZ::TestSet}..." with an editor of its own.
struct ButtonTestEditor : public juce::Component,
                          public ComplexDataUIBase::EditorBase
{
    // Keeps the pointer, so the test can check that the editor was handed the buffer.
    void setComplexDataUIBase (ComplexDataUIBase* d) override { data = d; }
    ComplexDataUIBase* data = nullptr;
};

struct ButtonTestProvider : public MultiChannelAudioBuffer::XYZProviderBase
{
    using XYZProviderBase::XYZProviderBase;

    ComplexDataUIBase::EditorBase* createEditor (MultiChannelAudioBuffer*) override { return new ButtonTestEditor(); }
    juce::Identifier getId() const override { return id; }
    MultiChannelAudioBuffer::DataProvider::Ptr getDataProvider() override { return new AudioFileDataProvider(); }
    // Accepts any reference and adds no items, since the buttons need a provider but no sample
    // data.
    bool parse (const juce::String&, juce::Array<MultiChannelAudioBuffer::XYZItem>&) override { return true; }

    // Filled in by the factory after construction, so one class can stand for several providers.
    juce::Identifier id;
};

// Clicks through the modes and checks that the buffer's provider, the button states and the shown
// editor change together, then builds a second editor on a buffer that already has a provider.
TEST_F (AudioBufferDisplayFixture, ModeButtonsSwitchTheProviderAndItsEditor)
{
    MultiChannelAudioBuffer::XYZPool::Ptr pool (new MultiChannelAudioBuffer::XYZPool());

    for (auto name : { "SFZ", "SampleMap" })
    {
        // The factory holds the pool by its counted pointer, so the pool lives as long as the
        // factory does.
        buffer->registerXYZProvider (name, [pool, name]
                                     {
                                         auto* p = new ButtonTestProvider (pool);
                                         p->id = name;
                                         return p;
                                     });
    }

    XYZMultiChannelAudioBufferEditor editor;
    editor.setSize (600, 200);
    editor.setComplexDataUIBase (buffer.get());

    // One button for the single sample mode and one for each of the two registered providers.
    ASSERT_EQ (editor.getNumButtons(), 3);
    const char* names[] = { "Single Sample", "SFZ", "SampleMap" };

    for (int i = 0; i < 3; ++i)
    {
        auto* b = editor.getButton (i);
        EXPECT_EQ (b->getButtonText(), names[i]);
        // A shared radio group id makes JUCE switch the other buttons off when one is switched on.
        EXPECT_EQ (b->getRadioGroupId(), 912451);
        EXPECT_EQ (b->getToggleState(), i == 0);
        // Three buttons share the 600 pixels, 200 each, in a row 24 high.
        EXPECT_EQ (b->getBounds(), juce::Rectangle<int> (i * 200, 0, 200, 24));
    }

    auto* single = dynamic_cast<MultiChannelAudioBufferDisplay*> (editor.getCurrentEditor());
    ASSERT_NE (single, nullptr);
    EXPECT_EQ (single->getBuffer(), buffer.get());
    // The editor fills what the button row leaves: 200 - 24 = 176.
    EXPECT_EQ (single->getBounds(), juce::Rectangle<int> (0, 24, 600, 176));

    // A click on "SFZ": the provider is set, its editor replaces the display.
    editor.getButton (1)->triggerClick();
    // triggerClick delivers the click through the message loop, so the provider changes only while
    // messages are pumped.
    ASSERT_TRUE (test::pumpUntil ([&] { return buffer->getCurrentXYZId() == juce::Identifier ("SFZ"); }, 2000));
    auto* sfz = dynamic_cast<ButtonTestEditor*> (editor.getCurrentEditor());
    ASSERT_NE (sfz, nullptr);
    EXPECT_EQ (sfz->data, buffer.get());
    EXPECT_TRUE (editor.getButton (1)->getToggleState());
    EXPECT_FALSE (editor.getButton (0)->getToggleState());

    // Back to a single sample; a rebuilt editor selects the active provider's button.
    editor.getButton (0)->triggerClick();
    // A null id means that no provider is active, which is the single sample mode.
    ASSERT_TRUE (test::pumpUntil ([&] { return buffer->getCurrentXYZId().isNull(); }, 2000));
    EXPECT_NE (dynamic_cast<MultiChannelAudioBufferDisplay*> (editor.getCurrentEditor()), nullptr);

    buffer->setXYZProvider ("SampleMap");
    XYZMultiChannelAudioBufferEditor second;
    // Lower than the 24 pixel button row, to check that the buttons shrink to 10 and the editor
    // gets height 0, not a negative one.
    second.setSize (90, 10);
    second.setComplexDataUIBase (buffer.get());
    EXPECT_TRUE (second.getButton (2)->getToggleState());
    EXPECT_EQ (second.getButton (2)->getBounds(), juce::Rectangle<int> (60, 0, 30, 10)); // the last takes the rest
    EXPECT_EQ (second.getCurrentEditor()->getHeight(), 0);

    // Disabled providers get no button; other data objects are ignored.
    buffer->setDisabledXYZProviders ({ "SFZ" });
    // The same buffer is set again to rebuild the buttons after the list of disabled providers
    // changed.
    second.setComplexDataUIBase (buffer.get());
    EXPECT_EQ (second.getNumButtons(), 2);
    second.setComplexDataUIBase (nullptr);
    // Null is no buffer, so the call leaves the two buttons in place.
    EXPECT_EQ (second.getNumButtons(), 2);
}

} // namespace
} // namespace quor
