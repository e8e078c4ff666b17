#pragma once

#include "ComplexDataUIBase.h"
#include "tools/events/SafeChangeBroadcaster.h"
#include "VariantBuffer.h"

namespace quor
{

/** The values behind a slider pack: one float per slider with a shared range,
    step size and default value.

    The values live in a variant buffer, so scripts can receive the very buffer the
    signal path reads. Text form: the values as little-endian 32-bit floats in
    JUCE's memory-block Base64 form.

    Threads: the audio thread reads values (getValue, getCachedData) under the read
    side of the data lock; the message and script threads write them. Replacing or
    re-pointing the buffer (count changes, loads, preallocation) always holds the
    write side, so a reader never follows a pointer into a buffer being replaced,
    and preallocated storage is freed only after nothing refers to it any more.
    With preallocated storage count changes never allocate.
*/
class SliderPackData : public SafeChangeBroadcaster,
                       public ComplexDataUIBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SliderPackData>;

    /** An undoable change of one value or of all values. */
    struct SliderPackAction : public juce::UndoableAction
    {
        SliderPackAction (SliderPackData* data, int index, float oldValue, float newValue, juce::NotificationType n);
        SliderPackAction (SliderPackData* data, const juce::Array<float>& newValues, juce::NotificationType n);

        bool perform() override { return apply (true); }
        bool undo() override { return apply (false); }

    private:
        bool apply (bool useNewValues);

        juce::WeakReference<SliderPackData> data;
        int sliderIndex = 0;
        float oldValue = 0.0f, newValue = 0.0f;
        juce::NotificationType notification;
        bool isSingleValue;
        juce::Array<float> oldValues, newValues;
    };

    /** Hears value changes (with the index, -1 for all), count changes and the
        index that is playing. */
    struct Listener : public ComplexDataUIUpdaterBase::EventListener
    {
        ~Listener() override;
        void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var value) override;

        virtual void onValuesChanged (SliderPackData* d, int index) = 0;
        virtual void onSliderCountChanged (SliderPackData*) {}
        virtual void onDisplayedIndexChanged (SliderPackData*, int) {}

    private:
        friend class SliderPackData;
        juce::WeakReference<SliderPackData> connectedData;
    };

    SliderPackData();
    ~SliderPackData() override;

    /** Loads the text form (an empty text loads nothing); true when sliders exist.
        A text refused by BoundedBase64 (or claiming more than maxSliders values)
        changes nothing, is logged and returns false. */
    bool fromBase64String (const juce::String& text) override;

    /** The most values a text form may carry. */
    static constexpr int maxSliders = 65536;
    juce::String toBase64String() const override;

    int getNumSliders() const;

    /** Counts of 0 or less and the current count are ignored; old values stay, new
        sliders take the default value (or whatever preallocated storage holds). */
    void setNumSliders (int count);

    /** The value at index, or the default value for an index outside the pack. */
    float getValue (int index) const;

    /** Stores a scrubbed value (NaN, infinities, denormals become 0); an index
        outside the pack changes nothing but still sends the change event. */
    void setValue (int index, float value, juce::NotificationType n = juce::sendNotification, bool useUndo = false);

    /** Sets the first values from the array (scrubbing the caller's array). */
    void setFromFloatArray (juce::Array<float>& values, juce::NotificationType n = juce::sendNotification, bool useUndo = false);
    void writeToFloatArray (juce::Array<float>& values) const;

    /** Copies the first values (at most maxValues) under one read of the data lock and
        returns how many; no allocation (audio-thread readers). */
    int copyValues (float* destination, int maxValues) const noexcept;

    /** Adopts an array of numbers (copied, scrubbed) or a variant buffer (shared). */
    void setFromVar (const juce::var& value);

    /** Installs buffer as the values; the previous buffer ends up in the caller's pointer. */
    void swapBuffer (VariantBuffer::Ptr& buffer, bool sendNotification);

    /** Switches to fixed storage of length values (0 or less switches back). */
    void setUsePreallocatedLength (int length);

    void setRange (double minValue, double maxValue, double stepSize);
    juce::Range<double> getRange() const noexcept { return { rangeMin, rangeMax }; }
    double getStepSize() const noexcept { return stepSize; }

    void setDefaultValue (double v) noexcept { defaultValue = (float) v; }
    float getDefaultValue() const noexcept { return defaultValue; }

    void setFlashActive (bool b) noexcept { flashActive = b; }
    bool isFlashActive() const noexcept { return flashActive; }
    void setShowValueOverlay (bool b) noexcept { showValueOverlay = b; }
    bool isValueOverlayShown() const noexcept { return showValueOverlay; }

    /** Stores the playing index and posts it as a deferred display-index event. */
    void setDisplayedIndex (int index);
    int getDisplayedIndex() const noexcept { return displayedIndex; }

    juce::var getDataArray() const;

    /** The first value; valid while the caller holds the data lock's read side. */
    const float* getCachedData() const;

    void addListener (Listener* l);
    void removeListener (Listener* l);

    static juce::var base64ToArray (const juce::String& text);
    static juce::String arrayToBase64 (const juce::var& array);

private:
    void sendRedirect();

    bool flashActive = true;
    bool showValueOverlay = true;
    VariantBuffer::Ptr dataBuffer;
    int displayedIndex = -1;
    double rangeMin = 0.0, rangeMax = 1.0;
    // Fixed storage as a buffer of its own: a data buffer that refers to it keeps
    // it alive, so a script holding the values never reads freed memory.
    VariantBuffer::Ptr preallocatedData;
    int preallocatedLength = 0;
    double stepSize = 0.01;
    float defaultValue = 1.0f;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SliderPackData)
};

} // namespace quor
