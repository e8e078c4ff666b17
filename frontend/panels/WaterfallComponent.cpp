/*
 * Draws the tables of a wavetable sound as a staggered stack of line paths and marks the one at
 * the current playing position. The timer polls displayDataFunction: a different sound rebuilds
 * the paths, a different position only changes the marked index. Painting uses the stored paths
 * and leaves the drawing to the look and feel. The nested panel connects this to a synth, creates
 * the component for one sound index and supplies the polling function, while colours and
 * displacement come from the panel's settings.
 */
#include "frontend/panels/WaterfallComponent.h"
#include "tools/text/ParserTextCheck.h"

#include "components/floating_tiles/FloatingTile.h"
#include "core/main_controller/MainController.h"

#include <cmath>

namespace quor
{

namespace
{
// Limits the number of paths; a sound with more tables is sampled at even steps.
constexpr int maxDrawnTables = 64;

FloatingTileContent* createWaterfallPanel (FloatingTile* parent)
{
    return new WaterfallComponent::Panel (parent);
}

/** The sound's tables at the band-limited copy that keeps every harmonic (full length). */
struct TableAccess
{
    explicit TableAccess (const WavetableSound& s) : view (s.getLevel (0)), numTables (s.getNumTables()) {}

    const float* table (int channel, int t) const
    {
        // Tables of a channel lie stride values apart, and a channel without data gives null,
        // which callers check.
        return view.values[channel] != nullptr ? view.values[channel] + (size_t) t * (size_t) view.stride : nullptr;
    }

    // Highest absolute value of one table over the channels in use. NaN samples never replace the
    // maximum, since comparisons with them are false.
    float peak (int t, bool stereo) const
    {
        float p = 0.0f;

        for (int c = 0; c < (stereo ? 2 : 1); ++c)
            if (auto* v = table (c, t))
                for (int i = 0; i < view.length; ++i)
                    p = juce::jmax (p, std::abs (v[i]));

        return p;
    }

    WavetableSound::LevelView view;
    int numTables;
};
} // namespace

//==============================================================================
WaterfallComponent::WaterfallComponent (MainController* mc, WavetableSound::Ptr s)
    : PooledUIUpdater::SimpleTimer (mc != nullptr ? mc->getGlobalUIUpdater() : nullptr), ControlledObject (mc), sound (std::move (s))
{
    setColour (bgColour, juce::Colour (0xff222222));
    setColour (pathColour, juce::Colours::white);
    setColour (borderColour, juce::Colour (0x0dffffff));
    setColour (highlightColour, juce::Colour (0x80ffffff));
    setOpaque (true);
    setLookAndFeel (&defaultLookAndFeel);
}

WaterfallComponent::~WaterfallComponent()
{
    // The look and feel is a member and is destroyed before the Component base, so the component
    // must let go of it here.
    setLookAndFeel (nullptr);
}

void WaterfallComponent::setDisplacement (juce::Point<float> d)
{
    // A non-finite offset would spoil every path coordinate, so the old displacement stays.
    if (! std::isfinite (d.x) || ! std::isfinite (d.y))
        return;

    if (d != displacement)
    {
        displacement = d;
        repaint();
    }
}

void WaterfallComponent::rebuildPaths()
{
    juce::Array<juce::Path> newPaths;

    if (sound == nullptr)
    {
        paths.clear();
        repaint();
        return;
    }

    const TableAccess access (*sound);
    const int T = sound->getNumTables();
    stereo = sound->isStereo();
    const int perChannel = sound->getTableLength();
    // Stereo tables are drawn side by side on one line, left half first channel, right half
    // second: 2048 values per channel give N = 4096.
    const int N = stereo ? 2 * perChannel : perChannel;
    const float W = (float) getWidth(), H = (float) getHeight();
    const float dx = displacement.x, dy = displacement.y;

    // Layout inside a 5 pixel margin. For 210 x 110 pixels, 64 tables and a displacement of 0.25,
    // 1.0: g = 100, the stack takes f = 64 of it, y0 = 69, each path is o = 200 - 16 = 184 wide
    // and gh = 36 high. Sizes below 11 pixels give 0 instead of a negative extent.
    const float g = H >= 11.0f ? H - 10.0f : 0.0f;
    const int n = juce::jmin (T, maxDrawnTables);
    const float f = juce::jmin (g, (float) n * dy);
    const float y0 = f + 5.0f;
    float o = W >= 11.0f ? W - 10.0f : 0.0f;
    o = o - juce::jmin (o, (float) n * dx);
    const float gh = g - f;

    float P = 0.0f;

    for (int t = 0; t < n; ++t)
        P = juce::jmax (P, access.peak (t, stereo));

    // Table step per path, never below 1: 256 tables give 4, so the paths use tables 0, 4, 8 up to
    // 252, while 10 tables give 1 and are all drawn.
    const double v = (double) T / maxDrawnTables > 1.0 ? (double) T / maxDrawnTables : 1.0;
    const bool reversed = sound->getReversedAmount() > 0.5f;
    std::vector<float> buffer ((size_t) juce::jmax (1, N));

    if (P != 0.0f && T > 0 && N > 0)
    {
        for (int k = 0; (double) k * v < (double) T; ++k)
        {
            const int step = (int) std::floor ((double) k * v);
            // A reversed sound is stacked from its last table, so path 0 of 256 tables shows table
            // 255. The panel mirrors the position to match.
            const int t = reversed ? T - 1 - step : step;
            const float x0 = 5.0f + (float) k * dx;
            const float y = y0 - (float) k * dy;

            for (int c = 0; c < (stereo ? 2 : 1); ++c)
                if (auto* values = access.table (c, t))
                    std::copy (values, values + perChannel, buffer.begin() + (size_t) (c * perChannel));

            // Each path is scaled by its own table's peak, so quiet tables use the full height
            // too. A silent table is skipped, which also keeps the division below away from zero.
            const float L = access.peak (t, stereo);

            if (L == 0.0f)
                continue;

            juce::Path p;
            // The first two sub-paths hold only a point each. They stretch the path's bounds over
            // the full height even when the wave is lopsided; the third starts the visible line at
            // the zero level.
            p.startNewSubPath (x0, y);
            p.startNewSubPath (x0, y + gh);
            p.startNewSubPath (x0, y + gh / 2.0f);

            if (o > 0.0f)
            {
                // One point every two pixels, interpolated between neighbouring values. With o =
                // 184 and N = 2048, px = 2 gives q = 22.26, so value 22 counts 0.74 and value 23
                // counts 0.26.
                for (float px = 0.0f; px < o; px += 2.0f)
                {
                    const float q = px / o * (float) N;
                    const int i = juce::jlimit (0, N - 1, (int) std::floor (q));
                    const int j = juce::jlimit (0, N - 1, i + 1);
                    const float r = q - (float) i;
                    const float mixed = (1.0f - r) * buffer[(size_t) i] + r * buffer[(size_t) j];
                    const float value = std::isfinite (mixed) ? mixed : 0.0f; // a bank's bad samples draw as silence
                    // A value of +L lands on y, 0 on the middle and -L on y + gh.
                    p.lineTo (x0 + px, (1.0f - value / L) * gh / 2.0f + y);
                }
            }

            // Ends on the zero level at the right edge, as the line began on the left.
            p.lineTo (x0 + o, y + gh / 2.0f);
            newPaths.add (p);
        }
    }

    paths.swapWith (newPaths);
    repaint();
}

void WaterfallComponent::timerCallback()
{
    if (! displayDataFunction)
        return;

    const auto data = displayDataFunction();

    // Compared by pointer: the reference held here keeps the old sound alive, so a new one can't
    // reuse its address and pass as unchanged.
    if (data.sound.get() != sound.get())
    {
        sound = data.sound;
        rebuildPaths();
    }

    // Must follow the rebuild, because it depends on the new path count. 64 paths at position 0.25
    // give 15.75, so index 16; without paths the result matches nothing that is drawn.
    const int c = juce::roundToInt ((float) (paths.size() - 1) * juce::jlimit (0.0f, 1.0f, data.position));

    if (c != currentPathIndex)
    {
        currentPathIndex = c;
        repaint();
    }
}

void WaterfallComponent::paint (juce::Graphics& g)
{
    auto* methods = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel());

    // A look and feel set from outside may lack the waterfall methods, in which case the built-in
    // one draws.
    if (methods == nullptr)
        methods = &defaultLookAndFeel;

    methods->drawWavetableBackground (g, *this, paths.isEmpty());

    for (int i = 0; i < paths.size(); ++i)
        methods->drawWavetablePath (g, *this, paths.getReference (i), i, stereo, currentPathIndex, paths.size());
}

//==============================================================================
WaterfallComponent::Panel::Panel (FloatingTile* parent) : PanelWithProcessorConnection (parent)
{
    setDefaultColour (ColourHolder::bgColour, juce::Colour (0xff222222));
    setDefaultColour (ColourHolder::textColour, juce::Colour (0x80ffffff));
    setDefaultColour (ColourHolder::itemColour1, juce::Colours::white);
    setDefaultColour (ColourHolder::itemColour2, juce::Colour (0x0dffffff));
}

void WaterfallComponent::Panel::registerWithFloatingTiles()
{
    FloatingTileContent::Factory::setCreateFunctionOfHigherArea (getPanelId(), createWaterfallPanel);
}

juce::String WaterfallComponent::Panel::getRootNoteName (int note)
{
    static const char* names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Clamped so that the remainder below stays a valid index into the names, also for negative
    // notes.
    const int n = juce::jlimit (0, 127, note);
    return juce::String (names[n % 12]) + juce::String (n / 12 - 4);
}

juce::var WaterfallComponent::Panel::getDefaultProperty (int index) const
{
    if (index == Displacement)
        return juce::Array<juce::var> ({ 0.25, 1.0 });

    return PanelWithProcessorConnection::getDefaultProperty (index);
}

juce::Identifier WaterfallComponent::Panel::getDefaultablePropertyId (int index) const
{
    if (index == Displacement)
        return "Displacement";

    return PanelWithProcessorConnection::getDefaultablePropertyId (index);
}

juce::var WaterfallComponent::Panel::toDynamicObject() const
{
    auto o = PanelWithProcessorConnection::toDynamicObject();
    setDefaultValue (o, Displacement, juce::Array<juce::var> ({ (double) displacement.x, (double) displacement.y }), {});
    return o;
}

int WaterfallComponent::Panel::fromDynamicObject (const juce::var& object)
{
    const auto d = getDefaultValue (object, Displacement);

    // Only an array of exactly two finite numbers is taken; anything else keeps the current
    // displacement.
    if (auto* a = d.getArray(); a != nullptr && a->size() == 2)
    {
        const auto x = (float) parser_text::toDouble ((*a)[0]), y = (float) parser_text::toDouble ((*a)[1]);

        if (std::isfinite (x) && std::isfinite (y))
            displacement = { x, y };
    }

    // Comes after the displacement is stored, so content created from here on starts with the new
    // value. A waterfall that exists afterwards is also given it directly.
    PanelWithProcessorConnection::fromDynamicObject (object);

    if (auto* w = getWaterfall())
        w->setDisplacement (displacement);

    return numPanelIds;
}

void WaterfallComponent::Panel::listIndexes (juce::StringArray& names)
{
    // One copy of the list: the loading thread replaces the sounds meanwhile.
    if (auto* synth = dynamic_cast<WavetableSynth*> (getConnectedProcessor()))
        for (const auto& s : synth->getWavetableSounds())
            names.add (getRootNoteName (s->getRootNote()));
}

juce::Component* WaterfallComponent::Panel::createContentFor (int index)
{
    auto* synth = dynamic_cast<WavetableSynth*> (getConnectedProcessor());
    const auto s = synth != nullptr ? synth->getWavetableSound (index) : nullptr;

    if (s == nullptr)
        return nullptr;

    auto* w = new WaterfallComponent (getMainController(), s);
    // A translucent background needs the parent painted behind it, so the opaque flag set by the
    // constructor is corrected from the actual colour.
    w->setOpaque (getColour (ColourHolder::bgColour).isOpaque());
    w->setColour (bgColour, getColour (ColourHolder::bgColour));
    w->setColour (pathColour, getColour (ColourHolder::itemColour1));
    w->setColour (borderColour, getColour (ColourHolder::itemColour2));
    w->setColour (highlightColour, getColour (ColourHolder::textColour));
    w->setDisplacement (displacement);

    // The function runs on later timer ticks, when the synth may already be deleted, so it
    // captures a weak reference and the index rather than a raw pointer.
    juce::WeakReference<Processor> weakSynth (synth);
    w->displayDataFunction = [weakSynth, index]
    {
        DisplayData d;
        auto* ws = dynamic_cast<WavetableSynth*> (weakSynth.get());

        if (ws == nullptr)
            return d;

        // Looked up again on each tick, which is how a sound replaced at the same index reaches
        // the display.
        d.sound = ws->getWavetableSound (index);
        const float p = juce::jlimit (0.0f, 1.0f, ws->getDisplayTableIndex());
        const float r = d.sound != nullptr && d.sound->getReversedAmount() > 0.5f ? 1.0f : 0.0f;
        // Mirrors the position for a reversed sound: p = 0.25 becomes 0.75, and otherwise p passes
        // unchanged. The 0.5 threshold has to agree with the one in rebuildPaths(), or the marked
        // path would run against the stack.
        d.position = (1.0f - r) * p + (1.0f - p) * r;
        return d;
    };

    return w;
}

} // namespace quor
