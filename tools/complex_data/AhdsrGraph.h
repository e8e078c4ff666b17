#pragma once

#include <atomic>
#include <optional>

#include "tools/complex_data/RingBufferComponentBase.h"

namespace quor
{

/** The envelope display of an AHDSR: its curve with the attack, hold, decay and release
    sections, the section now playing highlighted and a ball on the curve at the play position.

    The ring buffer holds the envelope as 9 values in channel 0: attack (ms), attack level
    (dB), hold (ms), decay (ms), sustain level (dB), release (ms), attack curve; a buffer of
    any other size leaves the drawing as it was. The display index is the play position:
    its integer part is the section (0 attack, 1 hold, 2 decay, 3 and 5 release; others, the
    sustain 4 included, none), its fraction the place inside the section.

    Colours (component colour ids, used with setUseComponentColours): 0 background, 1 fill,
    2 line (light grey at 0x4c), 3 outline. Drawing goes through LookAndFeelMethods of the
    current look-and-feel, else the built-in DefaultLookAndFeel. Paints through a cached
    image (repainted only when something changed).

    Thread contract: the message thread; the play position may be posted from any thread
    (it is an atomic, and the repaint is handed to the message thread).
*/
class AhdsrGraph : public RingBufferComponentBase,
                   public juce::Component
{
public:
    enum Section
    {
        AttackSection = 0,
        HoldSection,
        DecaySection,
        ReleaseSection,
        numSections
    };

    enum ColourIds
    {
        ahdsrBackgroundColour = 0,
        ahdsrFillColour = 1,
        ahdsrLineColour = 2,
        ahdsrOutlineColour = 3
    };

    /** The drawing operations; scripted look-and-feels override them under these names. */
    struct LookAndFeelMethods
    {
        virtual ~LookAndFeelMethods() = default;

        /** Fills the graph with its analyser colour 12. */
        virtual void drawAhdsrBackground (juce::Graphics& g, AhdsrGraph& graph);

        /** An active section in faint white; the whole curve in the component colours or the
            standard path look. */
        virtual void drawAhdsrPath (juce::Graphics& g, AhdsrGraph& graph, const juce::Path& p, bool isActive);

        /** A 6-pixel ball in colour 2. */
        virtual void drawAhdsrBall (juce::Graphics& g, AhdsrGraph& graph, juce::Point<float> ballPosition);
    };

    struct DefaultLookAndFeel : public juce::LookAndFeel_V3,
                                public RingBufferComponentBase::LookAndFeelMethods,
                                public LookAndFeelMethods
    {
    };

    static constexpr int numEnvelopeValues = 9;

    AhdsrGraph();
    ~AhdsrGraph() override;

    /** Reads the envelope from the read buffer; rebuilds the paths when it changed. */
    void refresh() override;

    /** Display-index events set the play position; the others refresh. */
    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var newValue) override;

    void setUseComponentColours (bool shouldUse);
    bool isUsingComponentColours() const noexcept { return useComponentColours; }

    /** Sets the play position (see the class comment) and repaints. */
    void setBallPosition (float position);
    float getBallPosition() const noexcept { return ballPosition.load(); }

    /** The section of the play position, or -1 for none. */
    int getActiveSection() const noexcept;

    /** Where the ball is drawn: on the curve at the play position, or none. */
    std::optional<juce::Point<float>> getBallPoint() const;

    const juce::Path& getEnvelopePath() const noexcept { return envelopePath; }
    const juce::Path& getSectionPath (Section s) const noexcept { return sectionPaths[(size_t) s]; }

    LookAndFeelMethods& getAhdsrLookAndFeel();

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    struct Envelope
    {
        float attack = 0, attackLevel = 0, hold = 0, decay = 0, sustainLevel = 0, release = 0, attackCurve = 0;
        bool operator== (const Envelope& o) const noexcept;
    };

    void rebuildPaths();

    Envelope envelope;
    std::atomic<float> ballPosition { -1.0f };
    bool useComponentColours = false;
    juce::Path envelopePath;
    std::array<juce::Path, numSections> sectionPaths;
    DefaultLookAndFeel defaultLookAndFeel;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AhdsrGraph)

    // Made on the message thread: repaints posted from other threads go through it.
    juce::Component::SafePointer<juce::Component> selfReference { this };
};

} // namespace quor
