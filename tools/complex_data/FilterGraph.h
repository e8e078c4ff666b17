#pragma once

#include <complex>

#include "tools/complex_data/FilterDataObject.h"
#include "tools/events/SafeChangeBroadcaster.h"

namespace quor
{

/** The frequency-response display of filters: one band per filter, the bands' magnitudes
    multiplied over a logarithmic frequency axis, with a grid and gain labels.

    Two ways to feed it:
    - connected to filter data (setComplexDataUIBase with a quor::FilterDataObject): one band
      per registered filter, refreshed on the data's display-index events;
    - driven directly by a panel: addEqBand / addFilter, then setCoefficients per band.

    Axes, for a graph of w x h pixels:
    - frequency: x = 2.5 + (w - 5) ln (f / low) / ln (high / low), low 20 Hz, high 20 kHz;
    - gain of the response path: y = h / 2 - dB s, with s chosen so that +maxGainDb lies on the
      first horizontal grid line and -maxGainDb on the last; panels use yForGain / gainForY,
      which span the whole height instead.
    The response is evaluated once per pixel column on every paint (no cache).

    Path styles: Line (the curve around the middle), Area (closed down to the bottom) and
    Plain (a filled area on its own dark background, without look-and-feel). A graph with no
    filters, bypassed, or with every band disabled draws a flat line at 0 dB; a first band
    with no response yet (magnitude 0, a fresh band) leaves the path empty.

    Drawing goes through LookAndFeelMethods of the current look-and-feel; the graph installs
    (owned) a DefaultLookAndFeel. With useComponentColours the default methods take the
    ColourIds set on the graph.

    Thread contract: the message thread only. The data's events are delivered on the message
    thread by its updater.
*/
class FilterGraph : public juce::Component,
                    public juce::SettableTooltipClient,
                    public SafeChangeListener,
                    public ComplexDataUIUpdaterBase::EventListener,
                    public ComplexDataUIBase::EditorBase
{
public:
    /** The "FilterDisplay" floating-tile panel: a graph of a connected filter module, curve
        EQ or node filter data. Defined where the panels and the modules meet (the front end). */
    class Panel;

    /** What the tooltip shows. */
    enum DrawType
    {
        Gain = 0,
        Phase
    };

    enum PathStyle
    {
        Area = 0,
        Line,
        Plain
    };

    enum ColourIds
    {
        bgColour = 1024, ///< "bgColour" 0xff333333: background with useComponentColours
        itemColour1,     ///< "itemColour1" white: path outline with useComponentColours
        itemColour2,     ///< "itemColour2" white at 0x80: path fill with useComponentColours
        itemColour3,     ///< "itemColour3" white at 0x33: for script look-and-feels
        textColour       ///< "textColour" white: for script look-and-feels
    };

    /** One filter shown by the graph. */
    class FilterBand
    {
    public:
        /** Magnitude (times the band's gain) and phase in radians. */
        struct Response
        {
            double magnitude = 0.0;
            double phase = 0.0;
        };

        /** Type 0 low shelf, 1 high shelf, 2 peak, from JUCE's coefficient factories at the
            band's sample rate; other types change nothing. The drawn response stays as it is
            until setCoefficientSet. */
        void setEqBand (double frequency, double q, float gainFactor, int type);

        /** Type 0 low pass, 1 high pass (second-order Butterworth); other types change
            nothing. The drawn response stays as it is. */
        void setFilter (double frequency, int type);

        /** The drawn response becomes the set (and the band's coefficients its coefficients). */
        void setCoefficientSet (const FilterDataObject::CoefficientSet& set);

        /** The response at a frequency in Hz, normalised by the band's own sample rate. */
        Response getResponse (double frequency) const;

        const juce::IIRCoefficients& getCoefficients() const noexcept { return coefficients; }
        const FilterDataObject::CoefficientSet& getResponseSet() const noexcept { return response; }

        void setSampleRate (double sr) noexcept { sampleRate = sr; }
        double getSampleRate() const noexcept { return sampleRate; }

        void setEnabled (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }
        bool isEnabled() const noexcept { return enabled; }

        void setGain (double linearGain) noexcept { gain = linearGain; }
        double getGain() const noexcept { return gain; }

    private:
        juce::IIRCoefficients coefficients = zeroCoefficients();
        FilterDataObject::CoefficientSet response;
        double sampleRate = 44100.0;
        double gain = 1.0;
        bool enabled = true;

        static juce::IIRCoefficients zeroCoefficients();
    };

    /** The drawing operations; scripted look-and-feels override them under these names. */
    struct LookAndFeelMethods
    {
        virtual ~LookAndFeelMethods() = default;

        /** A dark vertical gradient with a faint outline; with useComponentColours a fill in
            bgColour. */
        virtual void drawFilterBackground (juce::Graphics& g, FilterGraph& fg);

        /** The standard path look; with useComponentColours a fill in itemColour2 and a
            1-pixel stroke in itemColour1. */
        virtual void drawFilterPath (juce::Graphics& g, FilterGraph& fg, const juce::Path& p);

        /** The grid in faint white and the gain labels ("18.0dB" at the top, "-18.0dB" at the
            bottom) in the default face at 13. */
        virtual void drawFilterGridLines (juce::Graphics& g, FilterGraph& fg, const juce::Path& grid);
    };

    struct DefaultLookAndFeel : public juce::LookAndFeel_V3,
                                public LookAndFeelMethods
    {
    };

    /** numFilters bands are evaluated (0 for graphs bound to data, which set it themselves);
        the bands are added with addEqBand / addFilter or come from the data. */
    explicit FilterGraph (int numFilters = 0);
    ~FilterGraph() override;

    //==========================================================================
    // Bands

    /** Deletes every band and sets the filter count to 0. */
    void clearBands();

    /** Appends a band set as an eq band at 100 Hz (Q 1, gain factor 0) of the type. */
    void addEqBand (int type);

    /** Appends a band set as a filter at 100 Hz of the type. */
    void addFilter (int type);

    /** Hands band index its response at a sample rate; ignored for an index outside the
        bands and for coefficients equal to the band's (bit for bit: no repaint then). */
    void setCoefficients (int index, double sampleRate, const FilterDataObject::CoefficientSet& set);

    int getNumBands() const noexcept { return bands.size(); }
    FilterBand* getBand (int index) const noexcept { return bands[index]; }
    int getNumFilters() const noexcept { return numFilters; }

    //==========================================================================
    // Look

    /** maxGainDb = range - 6 and a grid line every 3 dB: 24 gives 18 dB and 7 lines. */
    void setGainRange (float range);
    float getMaxGainDb() const noexcept { return (float) maxGainDb; }

    /** The gain labels of the grid: maxGainDb with one decimal and "dB" at the top, its
        negative at the bottom ("18.0dB", "-18.0dB"). */
    juce::StringArray getGainLabels() const;

    void setNumHorizontalLines (int numLines);
    int getNumHorizontalLines() const noexcept { return numHorizontalLines; }

    void setBypassed (bool shouldBeBypassed);
    bool isBypassed() const noexcept { return bypassed; }

    void setDrawType (DrawType t) noexcept { drawType = t; }
    DrawType getDrawType() const noexcept { return drawType; }

    void setPathStyle (PathStyle s) { pathStyle = s; repaint(); }
    PathStyle getPathStyle() const noexcept { return pathStyle; }

    /** The last sample rate handed to setCoefficients or copied from the data. */
    double getSampleRate() const noexcept { return sampleRate; }

    bool showGrid = true;
    bool useComponentColours = false;

    //==========================================================================
    // Axes and paths (in this graph's current size)

    float xForFrequency (double frequency) const;
    double frequencyForX (float x) const;

    /** The response path's y of a gain in dB (not clamped) and its inverse. */
    float yForResponseGain (double gainDb) const;
    double responseGainForY (float y) const;

    /** Panel helpers over the whole height: h clamp (0.5 - dB / (2 range), 0, 1), and back. */
    float yForGain (double gainDb, double range) const;
    double gainForY (float y, double range) const;

    /** The response path as paint draws it. */
    juce::Path createResponsePath() const;

    /** The horizontal and vertical grid lines (30 .. 90, 100 .. 900, 1000 .. 10000 Hz with
        the default axis). */
    juce::Path createGridPath() const;

    /** The tooltip text at a pixel x: "1000.0Hz, -3.0dB" (Gain) or "1000.0Hz, 0.25πrad"
        (Phase); empty in the Plain style or without bands. */
    juce::String getTooltipTextAt (float x) const;

    /** The methods of the current look-and-feel, or the default ones. */
    LookAndFeelMethods& getFilterLookAndFeel();

    //==========================================================================

    void setComplexDataUIBase (ComplexDataUIBase* newData) override;
    FilterDataObject* getFilterData() const noexcept { return filterData.get(); }

    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var newValue) override;
    void changeListenerCallback (SafeChangeBroadcaster*) override {}

    void mouseMove (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    /** The bands that enter the response: enabled, below both numFilters and the band count. */
    juce::Array<const FilterBand*> getActiveBands() const;
    juce::Path createFlatPath() const;
    double getGainScale() const;
    void setBandsFromData();

    double maxGainDb = 18.0;
    int numHorizontalLines = 7;
    double lowFrequency = 20.0;
    double highFrequency = 20000.0;
    double sampleRate = 44100.0;
    DrawType drawType = Gain;
    PathStyle pathStyle = Line;
    int numFilters = 0;
    juce::OwnedArray<FilterBand> bands;
    FilterDataObject::Ptr filterData;
    juce::Path gridPath, responsePath;
    bool bypassed = false;
    DefaultLookAndFeel fallbackLookAndFeel;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FilterGraph)
};

} // namespace quor
