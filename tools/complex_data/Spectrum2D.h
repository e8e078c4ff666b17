#pragma once

#include "tools/events/LambdaBroadcaster.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

namespace quor
{

/** A spectrogram of the first channel of an audio buffer: a short-time FFT over
    overlapping windowed frames, each frame's magnitudes warped onto a frequency axis that
    gives low frequencies more room (Holder::mapBinPosition), floored at the dynamic range,
    shaped by a gamma curve, normalised and coloured through a 512-entry table. The image
    has one row per frame and one column per bin (low frequencies at column 0).

    Owners (the script FFT object) implement Holder and keep a Parameters object that
    scripts read and change by id. The window helpers serve the script FFT object too.

    Bounded for any buffer: at most maxFrames frames are computed (a longer buffer gives
    the spectrogram of its first part; wasCut says so), FFTSize is held to 7..13 (128 to
    8192 samples), Oversampling to 1..maxOversampling and DynamicRange to at least 1 dB.

    Threads: a Spectrum2D lives for one computation on the owner's thread; it only reads
    the parameters. Parameters are changed on the script or message thread.
*/
class Spectrum2D
{
public:
    static constexpr int maxFrames = 4096;
    static constexpr int maxOversampling = 128;

    /** The colours of a spectrogram: 512 entries of a gradient per colour scheme (0 to 4). */
    class LookupTable : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<LookupTable>;
        static constexpr int numColours = 512;

        explicit LookupTable (int scheme = 2);

        /** Rebuilds the colours when the scheme changes. */
        void setColourScheme (int scheme);
        int getColourScheme() const noexcept { return colourScheme; }

        /** The entry of round (v * 512), its colour dimmed below v = 1 (0.3 + 0.7 v). */
        juce::PixelARGB getColour (float v) const noexcept;

    private:
        int colourScheme = -1;
        juce::PixelARGB colours[numColours];
    };

    /** The settings of a spectrogram, by id: "FFTSize" (the FFT order), "DynamicRange" (dB),
        "Oversampling" (frames per FFT length), "ColourScheme", "GainFactor" (1000:
        normalise to the largest value), "ResamplingQuality" ("Low", "Mid", "High"),
        "Gamma" (percent) and "WindowType" (see the window helpers), plus the frame size
        that code sets. */
    class Parameters : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<Parameters>;

        Parameters();

        /** Applies the id's rule (limits above; unknown ids are ignored) and, when asked,
            tells the listeners (id, value as an integer). */
        void setParameter (const juce::Identifier& id, const juce::var& value, juce::NotificationType n = juce::dontSendNotification);

        /** The value of the id (the text for "ResamplingQuality"); 0 for unknown ids. */
        juce::var getParameter (const juce::Identifier& id) const;

        static const juce::Array<juce::Identifier>& getAllIds();

        /** Every id as a property of the object (nothing when it is none). */
        void saveToJSON (juce::var object) const;

        /** Takes every id the object holds, then tells the listeners ("Allofem", 0). */
        void loadFromJSON (const juce::var& object);

        /** FFTSize back to 11 without notification, then ("All", -1) to the listeners at once. */
        void resetFFTSize();

        int getFFTOrder() const noexcept { return order; }
        int getFFTSize() const noexcept { return 1 << order; }
        int getOversampling() const noexcept { return oversampling; }
        int getDynamicRange() const noexcept { return dynamicRange; }
        int getWindowType() const noexcept { return windowType; }
        int getGainFactor() const noexcept { return gainFactor; }
        int getGamma() const noexcept { return gamma; }
        int getQuality() const noexcept { return quality; }

        int frameSize = 0;
        LookupTable::Ptr lookupTable { new LookupTable (2) };
        LambdaBroadcaster<juce::Identifier, int> notifier;

    private:
        int order = 11, dynamicRange = 110, oversampling = 4, gainFactor = 1000, quality = 0, gamma = 60, windowType = 4;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Parameters)
    };

    /** An owner of spectrogram parameters; the two mappings may be replaced. */
    class Holder
    {
    public:
        virtual ~Holder();

        virtual Parameters::Ptr getParameters() const = 0;

        /** Linear magnitude to the display range 0..1 (dB floored at the dynamic range). */
        virtual float mapMagnitude (float linear) const;

        /** Normalised bin position to the warped position: 1 - x^0.2. */
        virtual float mapBinPosition (float x) const;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Holder)
    };

    Spectrum2D (Holder* holder, const juce::AudioSampleBuffer& data);

    /** One channel per frame with FFT size / 2 values each; no channels when the buffer
        holds less than two frames. */
    juce::AudioSampleBuffer createSpectrumBuffer();

    /** Width: the values per frame; height: the frames. Empty for an empty spectrum. */
    juce::Image createSpectrumImage (const juce::AudioSampleBuffer& spectrum) const;

    /** Draws the image rotated into the area: frames left to right, low frequencies at the
        bottom. Nothing for an invalid image or an empty clip. */
    static void drawSpectrumImage (juce::Graphics& g, const juce::Image& img, juce::Rectangle<int> area,
                                   juce::Graphics::ResamplingQuality quality = juce::Graphics::highResamplingQuality);

    /** Whether the last createSpectrumBuffer left frames out (maxFrames). */
    bool wasCut() const noexcept { return cut; }

    Parameters::Ptr parameters;
    bool useAlphaChannel = false;

    //==============================================================================
    // Window helpers (window types 0 "Rectangle" to 6 "FlatTop"; any other type is zero)

    static juce::String getWindowTypeName (int windowType);
    static juce::Array<int> getAllWindowTypes();
    static bool isValidWindowType (int windowType) noexcept { return juce::isPositiveAndBelow (windowType, 7); }

    /** Multiplies the samples by the window of the type (JUCE's shapes, Kaiser with beta
        15); a type outside 0..6 sets them to zero. */
    static void applyWindow (int windowType, float* samples, int numSamples, bool normalise);

private:
    juce::WeakReference<Holder> holder;
    const juce::AudioSampleBuffer& data;
    bool cut = false;
};

} // namespace quor
