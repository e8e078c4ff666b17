// The product's editor as hosts and users drive it while the audio runs on a thread of its own:
// editors opened and closed over and over, two instances' at once, an instance that goes with
// its editor open, a prepare at another rate under an open editor, a knob dragged with the
// mouse, and host automation shown by an open editor while another instance's editor comes and
// goes. Meanwhile the audio thread allocates, frees and locks
// nothing (the bundle's own code) and its output stays finite.
#include "EditorScreenshot.h"
#include "EditorWindow.h"
#include "PluginUnderTest.h"
#include "juce_lib/HostedVst3Plugin.h"

#include "quor_test/AllocationCounter.h"
#include "quor_test/LockCounter.h"
#include "quor_test/MessagePump.h"
#include "quor_test/ScreenGrab.h"

#include <gtest/gtest.h>


#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using namespace acceptance;

/** A host's audio thread: runs blocks of the music-like signal through the instance, prepared
    (stereo, real time) at the rate and block size given, until it is stopped. The blocks after
    the first eight are counted: allocations and frees, the blocking locks the bundle's own code
    takes, and the samples that are not finite. */
class AudioThread
{
public:
    AudioThread (juce::AudioPluginInstance& p, int blockSizeToUse, float peakToUse = 0.5f)
        : instance (p), blockSize (blockSizeToUse), peak (peakToUse), code (bundleCode())
    {
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        keepGoing = false;

        if (thread.joinable())
            thread.join();
    }

    int blocks() const noexcept { return numBlocks.load(); }
    int allocations() const noexcept { return numAllocations.load(); }
    int frees() const noexcept { return numFrees.load(); }
    int bundleLocks() const noexcept { return numBundleLocks.load(); }
    int nonFinite() const noexcept { return numNonFinite.load(); }
    bool bundleFound() const noexcept { return foundBundle.load(); }

    /** The mean square of the last block's output (both channels). */
    float lastMeanSquare() const noexcept { return meanSquare.load(); }

    /** Waits (running the message loop) until this many more blocks have run. */
    bool runsOn (int moreBlocks) const
    {
        const auto target = blocks() + moreBlocks;
        return quor::test::pumpUntil ([&] { return blocks() >= target; });
    }

private:
    void run()
    {
        const auto rate = instance.getSampleRate();
        const auto signal = musicLikeSignal (blockSize * 64, rate > 0 ? rate : 48000.0, peak);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);

        for (int b = 0; keepGoing; ++b)
        {
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, signal, c, (b % 64) * blockSize, blockSize);

            midi.clear();
            int allocated = 0, freed = 0, locked = 0;
            {
                const quor::test::ScopedAllocationCounter counter;
                const quor::test::ScopedLockCounter inBundle (code);
                instance.processBlock (block, midi);
                allocated = counter.getNumAllocations();
                freed = counter.getNumFrees();
                locked = inBundle.getNumLocks();
                foundBundle = inBundle.hasFoundItsObject();
            }

            int bad = 0;
            double sum = 0.0;

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto x = block.getSample (c, i);
                    bad += std::isfinite (x) ? 0 : 1;
                    sum += (double) x * x;
                }

            meanSquare = (float) (sum / (2.0 * blockSize));

            if (b >= 8)
            {
                numAllocations += allocated;
                numFrees += freed;
                numBundleLocks += locked;
                numNonFinite += bad;
            }

            ++numBlocks;
            // About the pace of real time at 48 kHz, so the editor's timers see blocks go by
            // rather than one thread taking the machine.
            std::this_thread::sleep_for (std::chrono::microseconds (2000));
        }
    }

    juce::AudioPluginInstance& instance;
    const int blockSize;
    const float peak;
    const void* const code;
    std::atomic<bool> keepGoing { true }, foundBundle { false };
    std::atomic<int> numBlocks { 0 }, numAllocations { 0 }, numFrees { 0 }, numBundleLocks { 0 }, numNonFinite { 0 };
    std::atomic<float> meanSquare { 0.0f };
    std::thread thread;
};

/** Prepares for a stereo track in real time, as a host does before it plays. */
void prepareToPlay (PluginUnderTest& plugin, double rate, int blockSize)
{
    plugin.prepare (rate, blockSize, 2);
    plugin.instance().setNonRealtime (false);
}

/** The plug-in's editor in the host's window, as a host shows it. */
struct OpenEditor
{
    explicit OpenEditor (juce::AudioPluginInstance& p)
        : editor (p.createEditorIfNeeded())
    {
        if (editor != nullptr)
            window = std::make_unique<quor::host::EditorWindow> (p.getName(), *editor);
    }

    ~OpenEditor()
    {
        window.reset();
        editor.reset();
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<quor::host::EditorWindow> window;
};

/** Whether a picture holds more than a few colours: the editor drew its interface. */
bool showsAnInterface (const juce::Image& picture)
{
    if (! picture.isValid())
        return false;

    const auto first = picture.getPixelAt (0, 0).getARGB();
    int others = 0;

    for (int y = 0; y < picture.getHeight(); y += 7)
        for (int x = 0; x < picture.getWidth(); x += 7)
            others += picture.getPixelAt (x, y).getARGB() != first ? 1 : 0;

    return others > 100;
}

void expectQuietAudioThread (const AudioThread& audio)
{
    EXPECT_GT (audio.blocks(), 8);
    EXPECT_EQ (audio.allocations(), 0) << "allocations on the audio thread";
    EXPECT_EQ (audio.frees(), 0) << "frees on the audio thread";
    EXPECT_EQ (audio.nonFinite(), 0) << "samples that are not finite";

    if (quor::test::ScopedLockCounter::isAvailable())
    {
        EXPECT_TRUE (audio.bundleFound());
        EXPECT_EQ (audio.bundleLocks(), 0) << "blocking locks the bundle's code took on the audio thread";
    }
}

} // namespace

// An editor opened and closed many times while blocks run, two instances' editors open at once,
// an instance that goes in the same turn of the message loop as its open editor (a host closing a
// track), and a release and prepare at another rate and block size with the editor open: the
// editor draws its interface each time, whatever the plug-in's own editor left queued on the
// message thread runs without harm after it, and the audio thread allocates, frees and locks
// nothing.
TEST (PluginEditorWhileAudioRuns, EditorsComeAndGoWhileBlocksRun)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    enum class Way { openAndCloseOften, twoInstancesAtOnce, instanceGoesWithItsEditorOpen, preparedAgainUnderTheEditor };

    struct Case
    {
        const char* name;
        Way way;
        double rate, secondRate;
        int block, secondBlock;
    };

    const Case cases[] = {
        { "opened and closed 12 times at 48 kHz", Way::openAndCloseOften, 48000.0, 0.0, 512, 0 },
        { "opened and closed 12 times at 96 kHz in blocks of 64", Way::openAndCloseOften, 96000.0, 0.0, 64, 0 },
        { "two instances' editors open at once, 3 times", Way::twoInstancesAtOnce, 48000.0, 44100.0, 256, 512 },
        { "the instance goes with its editor open", Way::instanceGoesWithItsEditorOpen, 48000.0, 0.0, 512, 0 },
        { "released and prepared at 96 kHz under the editor", Way::preparedAgainUnderTheEditor, 44100.0, 96000.0, 512, 128 },
        { "released and prepared at 22.05 kHz under the editor", Way::preparedAgainUnderTheEditor, 48000.0, 22050.0, 256, 1024 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        switch (c.way)
        {
            case Way::openAndCloseOften:
            {
                PluginUnderTest plugin;
                prepareToPlay (plugin, c.rate, c.block);
                AudioThread audio (plugin.instance(), c.block);

                for (int i = 0; i < 12; ++i)
                {
                    OpenEditor shown (plugin.instance());
                    ASSERT_NE (shown.editor, nullptr);

                    // Every third one is pictured; the others close while they are still coming up.
                    if (i % 3 == 0)
                        EXPECT_TRUE (showsAnInterface (shown.window->grabContent())) << "opening " << i;
                    else
                        quor::test::pumpUntil ([&] { return shown.editor->isShowing(); });
                }

                EXPECT_TRUE (audio.runsOn (20));
                audio.stop();
                expectQuietAudioThread (audio);
                break;
            }

            case Way::twoInstancesAtOnce:
            {
                PluginUnderTest first, second;
                prepareToPlay (first, c.rate, c.block);
                prepareToPlay (second, c.secondRate, c.secondBlock);
                AudioThread firstAudio (first.instance(), c.block), secondAudio (second.instance(), c.secondBlock);

                for (int i = 0; i < 3; ++i)
                {
                    OpenEditor a (first.instance());
                    OpenEditor b (second.instance());
                    ASSERT_NE (a.editor, nullptr);
                    ASSERT_NE (b.editor, nullptr);
                    EXPECT_TRUE (showsAnInterface (b.window->grabContent())) << "the second editor, opening " << i;
                    EXPECT_TRUE (showsAnInterface (a.window->grabContent())) << "the first editor, opening " << i;
                }

                EXPECT_TRUE (firstAudio.runsOn (20));
                EXPECT_TRUE (secondAudio.runsOn (20));
                firstAudio.stop();
                secondAudio.stop();
                expectQuietAudioThread (firstAudio);
                expectQuietAudioThread (secondAudio);
                break;
            }

            case Way::instanceGoesWithItsEditorOpen:
            {
                for (int i = 0; i < 3; ++i)
                {
                    auto plugin = std::make_unique<PluginUnderTest>();
                    prepareToPlay (*plugin, c.rate, c.block);
                    auto audio = std::make_unique<AudioThread> (plugin->instance(), c.block);
                    auto shown = std::make_unique<OpenEditor> (plugin->instance());
                    ASSERT_NE (shown->editor, nullptr);
                    EXPECT_TRUE (showsAnInterface (shown->window->grabContent()));
                    EXPECT_TRUE (audio->runsOn (20));

                    // A host closing a track: the audio stops, and the editor and the instance
                    // go in one turn of the message loop.
                    audio->stop();
                    expectQuietAudioThread (*audio);
                    audio.reset();
                    shown.reset();
                    plugin.reset();

                    // What the plug-in left queued runs now; another instance comes up after it.
                    quor::test::pumpMessages (50);
                }

                PluginUnderTest after;
                prepareToPlay (after, c.rate, c.block);
                OpenEditor shown (after.instance());
                ASSERT_NE (shown.editor, nullptr);
                EXPECT_TRUE (showsAnInterface (shown.window->grabContent())) << "an instance made after those";
                break;
            }

            case Way::preparedAgainUnderTheEditor:
            {
                PluginUnderTest plugin;
                prepareToPlay (plugin, c.rate, c.block);
                OpenEditor shown (plugin.instance());
                ASSERT_NE (shown.editor, nullptr);
                const auto sizeBefore = shown.editor->getBounds();

                {
                    AudioThread audio (plugin.instance(), c.block);
                    EXPECT_TRUE (showsAnInterface (shown.window->grabContent()));
                    EXPECT_TRUE (audio.runsOn (20));
                    audio.stop();
                    expectQuietAudioThread (audio);
                }

                // A host stops its audio to change the rate; the editor stays open.
                prepareToPlay (plugin, c.secondRate, c.secondBlock);
                EXPECT_EQ (plugin.instance().getSampleRate(), c.secondRate);

                AudioThread audio (plugin.instance(), c.secondBlock);
                EXPECT_TRUE (audio.runsOn (20));
                EXPECT_TRUE (showsAnInterface (shown.window->grabContent())) << "after the prepare";
                EXPECT_EQ (shown.editor->getBounds(), sizeBefore);
                audio.stop();
                expectQuietAudioThread (audio);
                break;
            }
        }
    }
}

namespace
{
/** What the host hears of one parameter: its gestures and changes, on whatever thread the
    plug-in reports them. */
class GestureLog : private juce::AudioProcessorListener
{
public:
    GestureLog (juce::AudioProcessor& p, int indexToWatch) : processor (p), index (indexToWatch) { processor.addListener (this); }
    ~GestureLog() override { processor.removeListener (this); }

    std::atomic<int> begins { 0 }, ends { 0 }, changes { 0 }, changesOutsideAGesture { 0 };

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float) override
    {
        if (i != index)
            return;

        ++changes;

        if (begins.load() == ends.load())
            ++changesOutsideAGesture;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { begins += i == index ? 1 : 0; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { ends += i == index ? 1 : 0; }

    juce::AudioProcessor& processor;
    const int index;
};

bool xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    return quor::test::runTool (command);
}
} // namespace

// A knob dragged with the mouse in the open editor, while music-like blocks run, reaches the
// host as the user moved it: the parameter changes in one gesture (a begin, changes inside it,
// an end) and the audio thread's output follows the new value. Output Trim (after the automatic
// gain) is dragged up and down, so the output grows or falls. Real input: this runs on a display
// of its own.
TEST (PluginEditorWhileAudioRuns, AKnobDraggedWithTheMouseReachesTheHostAndTheAudio)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    struct Case
    {
        const char* controlId;
        juce::Point<int> centre; // in the editor, which the host shows at the screen's top left
        int dragUp;              // pixels; below 0 down
        bool louder;
    };

    const Case cases[] = {
        { "knbOutput", { 1016, 276 }, 80, true },
        { "knbOutput", { 1016, 276 }, -80, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.controlId) + " dragged by " + juce::String (c.dragUp));
        PluginUnderTest plugin;
        prepareToPlay (plugin, 48000.0, 512);
        auto* parameter = plugin.parameter (c.controlId);
        ASSERT_NE (parameter, nullptr);
        AudioThread audio (plugin.instance(), 512, 0.05f);
        OpenEditor shown (plugin.instance());
        ASSERT_NE (shown.editor, nullptr);
        ASSERT_TRUE (showsAnInterface (shown.window->grabContent()));
        ASSERT_TRUE (audio.runsOn (30));

        const auto before = parameter->getValue();
        const auto levelBefore = audio.lastMeanSquare();
        GestureLog log (plugin.instance(), parameter->getParameterIndex());

        ASSERT_TRUE (xdotool ({ "mousemove", "--sync", juce::String (c.centre.x), juce::String (c.centre.y) }));
        ASSERT_TRUE (xdotool ({ "mousedown", "1" }));

        for (int step = 1; step <= 8; ++step)
        {
            ASSERT_TRUE (xdotool ({ "mousemove", "--sync", juce::String (c.centre.x), juce::String (c.centre.y - c.dragUp * step / 8) }));
            quor::test::pumpUntil ([&] { return log.changes.load() >= step; }, 2000);
        }

        ASSERT_TRUE (xdotool ({ "mouseup", "1" }));
        EXPECT_TRUE (quor::test::pumpUntil ([&] { return log.ends.load() > 0; })) << "no gesture ended";

        EXPECT_EQ (log.begins.load(), 1);
        EXPECT_EQ (log.ends.load(), 1);
        EXPECT_GT (log.changes.load(), 0);
        EXPECT_EQ (log.changesOutsideAGesture.load(), 0);
        EXPECT_TRUE (c.dragUp > 0 ? parameter->getValue() > before + 0.05f : parameter->getValue() < before - 0.05f)
            << "the value went from " << before << " to " << parameter->getValue();

        // The audio follows: the level of the blocks moves the way the knob went.
        EXPECT_TRUE (quor::test::pumpUntil ([&] {
            const auto now = audio.lastMeanSquare();
            return c.louder ? now > levelBefore * 1.5f : now < levelBefore / 1.5f;
        })) << "mean square " << levelBefore << " before, " << audio.lastMeanSquare() << " after";

        audio.stop();
        expectQuietAudioThread (audio);
    }
}

namespace
{
bool pixelsApart (const juce::Image& a, const juce::Image& b, int x, int y, int within = 4)
{
    const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
    const auto apart = [within] (juce::uint8 u, juce::uint8 v) { return std::abs ((int) u - (int) v) > within; };
    return apart (p.getRed(), q.getRed()) || apart (p.getGreen(), q.getGreen()) || apart (p.getBlue(), q.getBlue());
}

/** Of the pixels in which the two settings' pictures differ by more than 4 of 255 in a colour
    (the control's own), those in which the picture is more than `within` of 255 away from the
    wanted one in a colour; all of them when the sizes differ. What lies outside the control is
    not its to show. */
int pixelsNotShown (const juce::Image& picture, const juce::Image& wanted, const juce::Image& other, int within = 4)
{
    if (! picture.isValid() || picture.getBounds() != wanted.getBounds() || wanted.getBounds() != other.getBounds())
        return std::numeric_limits<int>::max();

    int n = 0;

    for (int y = 0; y < wanted.getHeight(); ++y)
        for (int x = 0; x < wanted.getWidth(); ++x)
            if (pixelsApart (wanted, other, x, y))
                n += pixelsApart (picture, wanted, x, y, within) ? 1 : 0;

    return n;
}

/** A plain value of the control away from the one it starts at: the other state of a button,
    a quarter of the range from the far end of a knob (on its steps). */
double valueAwayFromTheStart (const ProductParameter& p)
{
    if (p.isButton)
        return p.stored > 0.5 ? 0.0 : 1.0;

    const auto span = p.max - p.min;
    const auto wanted = p.stored - p.min < span / 2 ? p.min + 0.75 * span : p.min + 0.25 * span;
    return p.min + std::round ((wanted - p.min) / p.step) * p.step;
}

/** A picture of a fresh editor of the instance as it is set now, at the host's content scale
    given, painted whole (whatever pieces the scale's resize painted it in); the editor is
    closed after. */
juce::Image pictureOfAFreshEditor (juce::AudioPluginInstance& p, float scale = 1.0f)
{
    OpenEditor shown (p);

    if (shown.editor == nullptr)
        return {};

    if (scale != 1.0f)
        shown.editor->setScaleFactor (scale);

    return shown.window->grabWholePaint();
}

/** The first instance's editor stays open while the host sets each control given away from
    its start and back; the second instance's editor is opened and closed before each change
    for the picture the open one must come to (the tests below say how). */
void expectTheOpenEditorToFollowTheHost (std::initializer_list<const char*> controlIds, float scale = 1.0f)
{
    PluginUnderTest watched, other;
    prepareToPlay (watched, 48000.0, 512);
    prepareToPlay (other, 48000.0, 512);
    AudioThread watchedAudio (watched.instance(), 512, 0.0f), otherAudio (other.instance(), 512, 0.0f);
    ASSERT_TRUE (otherAudio.runsOn (20));

    const auto atTheStart = pictureOfAFreshEditor (other.instance(), scale);
    ASSERT_TRUE (showsAnInterface (atTheStart));

    OpenEditor shown (watched.instance());
    ASSERT_NE (shown.editor, nullptr);

    if (scale != 1.0f)
        shown.editor->setScaleFactor (scale);

    ASSERT_TRUE (showsAnInterface (shown.window->grabContent()));

    int difference = 0, within = 4;

    auto comesTo = [&] (const juce::Image& wanted, const juce::Image& from)
    {
        return quor::test::pumpUntil ([&] { return (difference = pixelsNotShown (shown.window->grabContent(), wanted, from, within)) == 0; }, 8000);
    };

    for (const auto* id : controlIds)
    {
        const auto& row = productParameter (id);
        SCOPED_TRACE (row.name);
        const auto away = valueAwayFromTheStart (row);

        // A button's curves (its rounded outline, its dot) are flattened at the place of the
        // repainted part of the window, so the open editor's repaint of the button alone leaves
        // a few of their edge pixels (6 to 14 of them, seen up to 13 of 255 apart in a colour)
        // otherwise than a fresh editor's paint of the whole window. Its pixels count as shown
        // within 13 of 255 then; its two states lie further apart than that (checked below).
        within = row.isButton ? 13 : 4;

        other.setPlain (row.id, (float) away);
        const auto wanted = pictureOfAFreshEditor (other.instance(), scale);
        ASSERT_TRUE (showsAnInterface (wanted));
        EXPECT_GT (pixelsNotShown (atTheStart, wanted, atTheStart, within), 0) << "an editor opened at " << away << " shows it";

        watched.setPlain (row.id, (float) away);
        EXPECT_TRUE (comesTo (wanted, atTheStart)) << difference << " of the control's pixels apart from an editor opened at " << away;

        other.setPlain (row.id, (float) row.stored);
        const auto back = pictureOfAFreshEditor (other.instance(), scale);
        ASSERT_TRUE (showsAnInterface (back));

        watched.setPlain (row.id, (float) row.stored);
        EXPECT_TRUE (comesTo (back, wanted)) << difference << " of the control's pixels apart from the start after the host set it back";
    }

    watchedAudio.stop();
    otherAudio.stop();
    expectQuietAudioThread (watchedAudio);
    expectQuietAudioThread (otherAudio);
}
} // namespace

// Two instances of the bundle in one host, as on two tracks: the first one's editor stays open
// while the host automates it, and the second one's editor is opened and closed before each of
// the host's changes (a user looking at the other track). The open editor shows each change as
// a fresh editor of the second instance, set the same way, shows it: it comes to that picture in
// every pixel the setting changes there (the control's own), within a few of its timer's ticks
// on a loaded machine. Both instances run silent blocks, so the meters stay still and alike.
// Every editor of the bundle's instances hands its file descriptors (message queue, timers) to
// the host's run loop through one handler: closing the second editor took them off the loop,
// and the open one no longer drew.
TEST (PluginEditorWhileAudioRuns, AnOpenEditorFollowsTheHostAfterAnotherInstancesEditorCloses)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // Two knobs and a button, a subset of the controls, each drawn by a part of the interface of
    // its own.
    expectTheOpenEditorToFollowTheHost ({ "knbDrive", "btnStereoLink", "knbOutput" });
}

// The host's content scale (1.25, 1.5 and 2, which reaches the plug-in's view as its content
// scale factor) on both editors: the open editor comes to a fresh editor's picture of each
// knob, button and selector the host sets, at the same scale (a button's edge pixels within
// the tolerance its rows get).
TEST (PluginEditorWhileAudioRuns, AnOpenEditorFollowsTheHostAtTheHostsContentScale)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    for (const auto scale : { 1.25f, 1.5f, 2.0f })
    {
        SCOPED_TRACE ("content scale " + juce::String (scale));
        expectTheOpenEditorToFollowTheHost ({ "btnDelta", "btnBypass1", "knbDrive", "knbOutput", "knbMode1" }, scale);
    }
}

namespace
{
/** The number of pixels in which the two pictures differ by more than 4 of 255 in a colour,
    over the area given (both pictures' coordinates); all of them when either does not hold it. */
int pixelsApartIn (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    if (! a.getBounds().contains (area) || ! b.getBounds().contains (area))
        return std::numeric_limits<int>::max();

    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += pixelsApart (a, b, x, y) ? 1 : 0;

    return n;
}

/** At most this many pixels of a picture of the editor as it painted itself lie apart from a
    fresh editor's whole paint: 1 in 10,000 of the view's, the edge pixels of curves where the
    editor was painted in pieces (a resize's strip, a control's repaint: JUCE flattens a curve
    from the corner of the part it paints). A view at another size or scale, or a part left
    unpainted, lies apart in thousands. */
int edgePixelsOfAPaintInPieces (juce::Rectangle<int> view)
{
    return view.getWidth() * view.getHeight() / 10000;
}

/** A size a view answered, as "width x height" ("none" where it answered no). */
juce::String sizeText (std::optional<juce::Rectangle<int>> size)
{
    return size.has_value() ? juce::String (size->getWidth()) + " x " + juce::String (size->getHeight()) : juce::String ("none");
}

/** The size of the product's editor at a content scale, as the plug-in tells its host. */
juce::Point<int> editorSizeAt (float scale)
{
    return { juce::roundToInt (1120.0f * scale), juce::roundToInt (740.0f * scale) };
}
} // namespace

// A host drives the editor's window while blocks run: content scales of 1.25, 1.5, 2 and back
// to 1 (JUCE's hosted editor's setScaleFactor, which reaches the plug-in's view as its content
// scale factor), a dozen of them in one turn of the message loop, the host's window set below
// the editor's size, far above it and to odd shapes (the view cannot be resized: it keeps its
// size and the host's window shows it from its top left), half a hundred sizes in one turn,
// and the editor closed at one scale and opened again. After each the host's editor is the
// view's size at its scale (what the plug-in tells the host), and the picture is a fresh
// editor's at that scale where the view lies: pixel for pixel painted whole, and but for a few
// edge pixels as the editor painted itself (in pieces on a loaded machine, each with curves'
// edge pixels of its own). Meanwhile the audio thread allocates, frees and locks nothing.
TEST (PluginEditorWhileAudioRuns, TheHostScalesAndSizesTheEditorWhileBlocksRun)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    enum class Way { scale, quickScales, hostSize, quickHostSizes, reopen };

    struct Step
    {
        const char* name;
        Way way;
        float scale;             // the content scale the step ends at
        juce::Point<int> size;   // the host's window, for the host's sizes
    };

    const Step steps[] = {
        { "content scale 1.25", Way::scale, 1.25f, {} },
        { "content scale 1.5", Way::scale, 1.5f, {} },
        { "content scale 2", Way::scale, 2.0f, {} },
        { "content scale 1", Way::scale, 1.0f, {} },
        { "12 content scales in one turn, the last 1.5", Way::quickScales, 1.5f, {} },
        { "the host's window at 300 x 200", Way::hostSize, 1.5f, { 300, 200 } },
        { "the host's window at 3000 x 2000", Way::hostSize, 1.5f, { 3000, 2000 } },
        { "the host's window at 1680 x 90", Way::hostSize, 1.5f, { 1680, 90 } },
        { "the host's window at 120 x 1110", Way::hostSize, 1.5f, { 120, 1110 } },
        { "50 sizes of the host's window in one turn", Way::quickHostSizes, 1.5f, {} },
        { "closed at 1.5 and opened again", Way::reopen, 1.0f, {} },
        { "opened again, then content scale 1.25", Way::scale, 1.25f, {} },
    };

    PluginUnderTest watched, other;
    prepareToPlay (watched, 48000.0, 512);
    prepareToPlay (other, 48000.0, 512);
    AudioThread watchedAudio (watched.instance(), 512, 0.0f), otherAudio (other.instance(), 512, 0.0f);
    ASSERT_TRUE (watchedAudio.runsOn (20));

    auto shown = std::make_unique<OpenEditor> (watched.instance());
    ASSERT_NE (shown->editor, nullptr);
    ASSERT_TRUE (showsAnInterface (shown->window->grabContent()));

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        auto& editor = *shown->editor;
        const auto viewSize = editorSizeAt (step.scale);

        switch (step.way)
        {
            case Way::scale:
                editor.setScaleFactor (step.scale);
                break;

            case Way::quickScales:
                for (const auto s : { 2.0f, 1.25f, 1.0f, 1.5f, 2.0f, 1.25f, 1.0f, 2.0f, 1.5f, 1.25f, 2.0f, 1.5f })
                    editor.setScaleFactor (s);
                break;

            case Way::hostSize:
                editor.setSize (step.size.x, step.size.y);
                break;

            case Way::quickHostSizes:
                for (int i = 0; i < 50; ++i)
                    editor.setSize (200 + (i * 263) % 2800, 150 + (i * 171) % 1900);

                editor.setSize (viewSize.x, viewSize.y);
                break;

            case Way::reopen:
                shown.reset();
                shown = std::make_unique<OpenEditor> (watched.instance());
                ASSERT_NE (shown->editor, nullptr);
                break;
        }

        const auto wanted = pictureOfAFreshEditor (other.instance(), step.scale);
        ASSERT_EQ (wanted.getBounds().getBottomRight(), viewSize) << "a fresh editor at " << step.scale;

        const auto painted = shown->window->grabContent();
        const auto hostSize = step.way == Way::hostSize ? step.size : viewSize;
        EXPECT_EQ (shown->editor->getBounds().getWidth(), hostSize.x);
        EXPECT_EQ (shown->editor->getBounds().getHeight(), hostSize.y);
        EXPECT_EQ (painted.getBounds().getBottomRight(), hostSize);

        // Where the view lies in the host's window it shows what a fresh editor shows: as the
        // editor painted itself, but for the edge pixels of a paint in pieces, and pixel for
        // pixel painted whole.
        const auto shownPart = juce::Rectangle<int> (viewSize.x, viewSize.y).getIntersection ({ hostSize.x, hostSize.y });
        EXPECT_LE (pixelsApartIn (painted, wanted, shownPart), edgePixelsOfAPaintInPieces (shownPart))
            << "pixels apart from a fresh editor at " << step.scale << ", as the editor painted itself";
        EXPECT_EQ (pixelsApartIn (shown->window->grabWholePaint(), wanted, shownPart), 0)
            << "pixels apart from a fresh editor at " << step.scale << ", painted whole";
    }

    watchedAudio.stop();
    otherAudio.stop();
    expectQuietAudioThread (watchedAudio);
    expectQuietAudioThread (otherAudio);
}

// Clicks and a drag with the mouse at the host's content scales 1, 1.25, 1.5 and 2 land on the
// control drawn under them: a button at its scaled centre switches, a click on a selector's
// right half chooses its next entry and on its left half the previous one, and a knob dragged
// up by a scaled distance turns up, each reaching the host. (The controls lie in the editor's
// top left part, which the display shows whole at 2.) Real input: this runs on a display of its
// own.
TEST (PluginEditorWhileAudioRuns, TheMouseReachesTheControlUnderItAtEachContentScale)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    struct Input
    {
        const char* controlId;
        juce::Point<int> at; // in the editor at scale 1
        int dragUp;          // 0 for a click
        float plainAfter;    // from the control's start
    };

    const Input inputs[] = {
        { "btnBypass1", { 284, 134 }, 0, 1.0f },
        { "knbMode1", { 490, 142 }, 0, 1.0f },  // Hard, then the next
        { "knbMode2", { 580, 182 }, 0, 3.0f },  // the last but one, then the one before
        { "knbDrive", { 250, 224 }, 60, -1.0f }, // up from 0 dB: any value above
    };

    for (const auto scale : { 1.0f, 1.25f, 1.5f, 2.0f })
    {
        PluginUnderTest plugin;
        prepareToPlay (plugin, 48000.0, 512);
        AudioThread audio (plugin.instance(), 512, 0.05f);
        OpenEditor shown (plugin.instance());
        ASSERT_NE (shown.editor, nullptr);
        shown.editor->setScaleFactor (scale);
        ASSERT_EQ (shown.editor->getWidth(), editorSizeAt (scale).x);

        // At 1.5 and 2 the editor is larger than the screen: the part the screen shows is read
        // (a display without Composite has no picture of the window's own to read the rest).
        const auto onScreen = shown.editor->getScreenBounds().getIntersection (juce::Desktop::getInstance().getDisplays().getTotalBounds (false));
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return showsAnInterface (quor::host::grabUncoveredArea (shown.window->getWindow(), onScreen)); }));

        const auto origin = shown.editor->getScreenPosition();

        for (const auto& input : inputs)
        {
            SCOPED_TRACE (juce::String (input.controlId) + " at content scale " + juce::String (scale));
            auto* parameter = plugin.parameter (input.controlId);
            ASSERT_NE (parameter, nullptr);
            const auto& row = productParameter (input.controlId);
            const auto before = parameter->getValue();
            const auto x = origin.x + juce::roundToInt ((float) input.at.x * scale);
            const auto y = origin.y + juce::roundToInt ((float) input.at.y * scale);

            ASSERT_TRUE (xdotool ({ "mousemove", "--sync", juce::String (x), juce::String (y) }));

            if (input.dragUp == 0)
            {
                ASSERT_TRUE (xdotool ({ "click", "1" }));
            }
            else
            {
                ASSERT_TRUE (xdotool ({ "mousedown", "1" }));

                for (int step = 1; step <= 6; ++step)
                {
                    const auto dy = juce::roundToInt ((float) (input.dragUp * step) / 6.0f * scale);
                    ASSERT_TRUE (xdotool ({ "mousemove", "--sync", juce::String (x), juce::String (y - dy) }));
                    quor::test::pumpUntil ([&] { return parameter->getValue() != before; }, 500);
                }

                ASSERT_TRUE (xdotool ({ "mouseup", "1" }));
            }

            const auto reached = [&]
            {
                const auto now = parameter->getValue();
                return input.plainAfter < 0.0f ? now > before + 0.05f : std::abs (now - row.normalised (input.plainAfter)) < 1.0e-4f;
            };

            EXPECT_TRUE (quor::test::pumpUntil (reached, 5000)) << "the value went from " << before << " to " << parameter->getValue();
        }

        audio.stop();
        expectQuietAudioThread (audio);
    }
}

// A host that sizes the plug-in's view itself, as many do, asks the view (IPlugView's
// checkSizeConstraint, onSize, getSize) with sizes below the editor's, far above it and of odd
// shapes, at content scales 1, 1.25, 1.5 and 2. The editor cannot be resized: the view allows
// only its own size, and after the host set another one it still tells the host its own size,
// the editor's at that scale. Then at the next scale it takes that scale's size and shows what
// a fresh editor at that scale shows (painted whole; as it painted itself, but for a few edge
// pixels). The view gave the host's size to the editor, and told
// that to the host from then on; the next content scale took it as the editor's size.
TEST (PluginEditorWhileAudioRuns, TheViewKeepsItsSizeWhenTheHostSetsAnother)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    using quor::hosted_vst3::askViewSize;
    using Question = quor::hosted_vst3::ViewSizeQuestion;

    PluginUnderTest watched, other;
    prepareToPlay (watched, 48000.0, 512);
    prepareToPlay (other, 48000.0, 512);
    AudioThread watchedAudio (watched.instance(), 512, 0.0f), otherAudio (other.instance(), 512, 0.0f);
    ASSERT_TRUE (watchedAudio.runsOn (20));

    OpenEditor shown (watched.instance());
    ASSERT_NE (shown.editor, nullptr);
    ASSERT_TRUE (showsAnInterface (shown.window->grabContent()));
    auto& editor = *shown.editor;
    EXPECT_EQ (sizeText (askViewSize (editor, Question::canResize, { 0, 0, 10, 10 })), "0 x 0") << "a view that can be resized";

    const float scales[] = { 1.0f, 1.25f, 1.5f, 2.0f };

    for (size_t i = 0; i < std::size (scales); ++i)
    {
        const auto scale = scales[i];
        const auto own = editorSizeAt (scale);
        const auto ownText = sizeText (juce::Rectangle<int> (own.x, own.y));
        editor.setScaleFactor (scale);
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return editor.getWidth() == own.x; }));

        const juce::Rectangle<int> sizes[] = { { 300, 200 }, { 3000, 2000 }, { own.x, 90 }, { 120, own.y }, { own.x + 1, own.y - 1 } };

        for (const auto& size : sizes)
        {
            SCOPED_TRACE ("content scale " + juce::String (scale) + ", the host's size " + size.getBottomRight().toString());
            EXPECT_EQ (sizeText (askViewSize (editor, Question::checkSizeConstraint, size)), ownText) << "the size the view allows";

            askViewSize (editor, Question::onSize, size);
            quor::test::pumpMessages (100);
            EXPECT_EQ (sizeText (askViewSize (editor, Question::getSize)), ownText) << "the size the view tells the host";
            EXPECT_EQ (sizeText (askViewSize (editor, Question::checkSizeConstraint, size)), ownText) << "the size the view allows after";
        }

        // The host gives the view its own size back, then the next scale.
        askViewSize (editor, Question::onSize, { own.x, own.y });
        const auto next = scales[(i + 1) % std::size (scales)];
        const auto nextSize = editorSizeAt (next);
        SCOPED_TRACE ("then content scale " + juce::String (next));
        editor.setScaleFactor (next);

        const auto nextText = sizeText (juce::Rectangle<int> (nextSize.x, nextSize.y));
        EXPECT_TRUE (quor::test::pumpUntil ([&] { return sizeText (askViewSize (editor, Question::getSize)) == nextText; }, 5000))
            << "the view tells " << sizeText (askViewSize (editor, Question::getSize));
        EXPECT_EQ (editor.getWidth(), nextSize.x);
        EXPECT_EQ (editor.getHeight(), nextSize.y);

        const auto wanted = pictureOfAFreshEditor (other.instance(), next);
        EXPECT_LE (pixelsApartIn (shown.window->grabContent(), wanted, wanted.getBounds()), edgePixelsOfAPaintInPieces (wanted.getBounds()))
            << "pixels apart from a fresh editor, as the editor painted itself";
        EXPECT_EQ (pixelsApartIn (shown.window->grabWholePaint(), wanted, wanted.getBounds()), 0)
            << "pixels apart from a fresh editor, painted whole";
    }

    watchedAudio.stop();
    otherAudio.stop();
    expectQuietAudioThread (watchedAudio);
    expectQuietAudioThread (otherAudio);
}
