#pragma once

#include "tools/complex_data/Spectrum2D.h"
#include "tools/events/LambdaBroadcaster.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

namespace quor
{

/** The waveform view of one or two channels of audio: filled, outlined paths (or bars, or a
    curve through single samples when zoomed in), optionally over a spectrogram, with the
    parts outside a selected range drawn disabled.

    Turning up to millions of samples into a few hundred path points runs on the worker
    thread "Thumbnail Generator" unless the job is smaller than the "multithreadThreshold"
    (44100 samples by default), which runs on the calling thread. Drawing goes through
    LookAndFeelMethods, so scripts and style sheets can replace each element.

    Threads: setters, paint and the asynchronous update run on the message thread; the worker
    computes paths from inputs it copies (reference-counted vars, never the samples) under
    `lock` and swaps its results in under `lock`; paint holds `lock` throughout. A new input
    while the worker runs restarts it, so only the newest input's result is shown. A caller
    of setBuffer with a small input computes on its own thread and posts the repaint.
*/
class QuorAudioThumbnail : public juce::Component,
                           public juce::AsyncUpdater,
                           public Spectrum2D::Holder
{
public:
    /** How paths are computed and drawn; scripts read and write them under these keys. */
    struct RenderOptions
    {
        int displayMode = 0;                 // "displayMode": 1 = downsampled at paint time
        float manualDownSampleFactor = -1.0f; // "manualDownSampleFactor"
        int multithreadThreshold = 44100;    // "multithreadThreshold"
        bool drawHorizontalLines = false;    // "drawHorizontalLines"
        bool scaleVertically = false;        // "scaleVertically"
        float displayGain = 1.0f;            // "displayGain"
        bool useRectList = false;            // "useRectList"
        int forceSymmetry = 0;               // "forceSymmetry": 2 always, 0 automatic
        bool dynamicOptions = false;         // "dynamicOptions"

        juce::var toJSON() const;

        /** Takes the keys the object holds; others keep their value here. */
        static RenderOptions fromJSON (const juce::var& object, RenderOptions defaults);
        static RenderOptions fromJSON (const juce::var& object);

        bool operator== (const RenderOptions& o) const noexcept;
        bool operator!= (const RenderOptions& o) const noexcept { return ! (*this == o); }
    };

    /** Every drawing step of the thumbnail; the defaults are the engine's look. */
    struct LookAndFeelMethods
    {
        virtual ~LookAndFeelMethods() = default;

        virtual void drawThumbnailBackground (juce::Graphics& g, QuorAudioThumbnail& th, bool areaIsEnabled, juce::Rectangle<int> area);
        virtual void drawThumbnailPath (juce::Graphics& g, QuorAudioThumbnail& th, bool areaIsEnabled, const juce::Path& path);
        virtual void drawThumbnailRectList (juce::Graphics& g, QuorAudioThumbnail& th, bool areaIsEnabled, const juce::RectangleList<float>& rects);
        virtual void drawThumbnailText (juce::Graphics& g, juce::Component& c, const juce::String& text, juce::Rectangle<int> area);
        virtual void drawThumbnailRange (juce::Graphics& g, QuorAudioThumbnail& th, juce::Rectangle<float> area, int areaIndex,
                                         juce::Colour c, bool areaIsEnabled);
        virtual void drawThumbnailRuler (juce::Graphics& g, QuorAudioThumbnail& th, int xPosition);
        virtual RenderOptions getThumbnailRenderOptions (QuorAudioThumbnail& th, const RenderOptions& current);
    };

    struct DefaultLookAndFeel : public juce::LookAndFeel_V3,
                                public LookAndFeelMethods
    {
    };

    QuorAudioThumbnail();
    ~QuorAudioThumbnail() override;

    /** Shows the inputs (each a VariantBuffer or void). When the current or the new left
        input holds samples, both are stored and the paths rebuilt; two empty inputs over an
        empty thumbnail change nothing. */
    void setBuffer (const juce::var& left, const juce::var& right);
    void setBuffer (double newSampleRate, const juce::var& left, const juce::var& right);

    /** Reads the whole file on the worker (numSamples -1: the reader's length); the read
        samples are told to sampleBroadcaster. A null reader clears the thumbnail. */
    void setReader (juce::AudioFormatReader* newReader, juce::int64 numSamples = -1);

    void clear();

    /** The pixels left of `left` and right of `right` are drawn disabled. */
    void setRange (int left, int right);
    int getLeftBound() const noexcept { return leftBound; }
    int getRightBound() const noexcept { return rightBound; }

    /** A gain other than 1 switches "scaleVertically" off; no rebuild. */
    void setDisplayGain (float gain);
    void setDrawHorizontalLines (bool shouldDraw);

    void setRenderOptions (const RenderOptions& o);
    RenderOptions getRenderOptions() const;

    bool isScaledVertically() const noexcept { return renderOptions.scaleVertically; }
    double getTotalLength() const noexcept { return lengthInSeconds; }

    /** value x "displayGain", clamped to [-1, 1]. */
    float applyDisplayGain (float value) const noexcept;

    /** The zero crossing of the left input nearest to the sample (the forward one on a tie);
        the sample itself when there is none. */
    int getNextZero (int sample) const;

    /** The zero crossing in data (numSamples values) nearest to sample, as getNextZero finds
        it (the sample itself when there is none or it is outside the data). */
    static int findNearestZero (const float* data, int numSamples, int sample);

    /** A width x 150 thumbnail of the buffer's first one or two channels, rendered on the
        calling thread. */
    static juce::Image createPreview (const juce::AudioSampleBuffer* buffer, int width);

    /** Rebuilds the paths: on the calling thread for small inputs or when forced, else on
        the worker. */
    void refresh (bool forceSynchronous = false);
    void repaintAsync();

    Spectrum2D::Parameters::Ptr getParameters() const override { return spectrumParameters; }
    void setSpectrumAlpha (float a);
    void setWaveformAlpha (float a);
    float getWaveformAlpha() const noexcept { return waveformAlpha; }
    void setRebuildOnResize (bool shouldRebuild) noexcept { rebuildOnResize = shouldRebuild; }

    double getSampleRate() const noexcept { return sampleRate; }
    juce::var getLeftInput() const;
    juce::var getRightInput() const;
    bool isStereo() const;

    /** Snapshots of the results (under the lock). */
    juce::Path getLeftWaveform() const;
    juce::Path getRightWaveform() const;
    juce::RectangleList<float> getLeftPeaks() const;
    bool hasNothingToDraw() const;
    juce::Image getSpectrumImage() const;

    /** The thread that computed the shown paths, and how many results were swapped in. */
    juce::Thread::ThreadID getLastComputingThread() const noexcept { return lastComputingThread.load(); }
    int getNumResultsSwappedIn() const noexcept { return numResultsSwappedIn.load(); }
    bool isWorkerRunning() const { return loadingThread.isThreadRunning(); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void handleAsyncUpdate() override;

    /** Told the new left and right inputs after a reader was converted (on the worker). */
    LambdaBroadcaster<juce::var, juce::var> sampleBroadcaster;

private:
    struct Job;
    struct Result;

    class LoadingThread : public juce::Thread
    {
    public:
        explicit LoadingThread (QuorAudioThumbnail& p);
        ~LoadingThread() override;
        void run() override;

        /** What the next run computes: taken on the message thread before the thread starts,
            as it reads the component's size and scale, which only that thread may read. */
        std::unique_ptr<Job> job;

    private:
        QuorAudioThumbnail& parent; // stops this thread before it goes
    };

    Job takeJob();
    Result compute (Job& job, juce::Thread* thread);
    void swapIn (Result& r);
    void fetchOptionsFromLookAndFeel();
    void drawSection (juce::Graphics& g, bool enabled);
    void downsampleForPaint (bool isLeft, juce::Rectangle<int> area, juce::Path& path, juce::RectangleList<float>& peaks);

    DefaultLookAndFeel defaultLaf;
    float waveformAlpha = 1.0f;
    float spectrumAlpha = 0.0f;
    RenderOptions renderOptions;
    bool optionsFetched = false;
    juce::AudioBuffer<float> displayBuffer;
    double sampleRate = 44100.0;
    bool rebuildOnResize = true;
    std::atomic<bool> repaintPending { false }, rebuildPending { false };
    juce::CriticalSection lock;
    LoadingThread loadingThread;
    Spectrum2D::Parameters::Ptr spectrumParameters { new Spectrum2D::Parameters() };
    std::atomic<bool> rebuildSpectrum { true };
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 readerLength = 0;
    juce::var lBuffer, rBuffer;
    bool isClear = true;
    juce::Path leftWaveform, rightWaveform;
    juce::RectangleList<float> leftPeaks, rightPeaks;
    int leftBound = -1, rightBound = -1;
    double lengthInSeconds = 0.0;
    juce::Image spectrumImage;
    std::atomic<juce::Thread::ThreadID> lastComputingThread { nullptr };
    std::atomic<int> numResultsSwappedIn { 0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (QuorAudioThumbnail)
};

} // namespace quor
