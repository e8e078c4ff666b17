#pragma once

#include <functional>

#include "ComplexDataUIBase.h"

namespace quor
{

/** An editable curve over the unit square, used as a transfer function.

    The curve is a list of graph points (position x, value y, and the curvature of
    the segment that ends at the point; 0.5 is a straight line). Edits refill a
    lookup of getTableSize() entries sampled from the curve; the signal path reads
    that lookup and interpolates.

    Text form: the points as little-endian float triples (x, y, curve) in JUCE's
    memory-block Base64 form; the two default points export as "".

    Threads: the points are guarded by their own spin lock (edits that change them
    take its write side; copies and path building take its read side). The lookup
    is refilled on the message or script thread and read by the audio thread
    without a lock: a reader may see a mix of old and new entries during the copy.
*/
class Table : public ComplexDataUIBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Table>;
    using ValueTextConverter = std::function<juce::String (float)>;

    struct GraphPoint
    {
        float x = 0.0f, y = 0.0f, curve = 0.5f;
    };

    /** Hears display-index moves and graph changes of a table. */
    struct Listener : public ComplexDataUIUpdaterBase::EventListener
    {
        void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var value) final;
        virtual void indexChanged (float /*newIndex*/) {}
        virtual void graphHasChanged (int /*point*/) {}
    };

    /** Mutes the table while it lives; at its end refills the lookup and posts one
        deferred change for all points. */
    struct ScopedNotificationSuspender
    {
        explicit ScopedNotificationSuspender (Table& t);
        ~ScopedNotificationSuspender();

        Table& table;
        const bool wasMuted;
    };

    Table();
    ~Table() override;

    /** Like restoreData, and false when the text was refused (the table keeps its points). */
    bool fromBase64String (const juce::String& text) override;
    juce::String toBase64String() const override { return exportData(); }

    virtual int getTableSize() const = 0;
    virtual const float* getReadPointer() const = 0;
    virtual float* getWritePointer() = 0;

    virtual juce::String exportData() const;

    /** "" resets; a text that does not decode (see BoundedBase64), or claims more
        than maxGraphPoints points, changes nothing and is logged. */
    virtual void restoreData (const juce::String& text);

    /** The most points a text form may carry. */
    static constexpr int maxGraphPoints = 8192;

    /** Sorts the points by position and samples the curve into the lookup. */
    virtual void fillLookUpTable();

    void reset();

    /** Appends the point as given (sorted by the next lookup refill). */
    void addTablePoint (float x, float y, float curve = 0.5f);

    /** Changes one point, clamped into the unit square; the first and last point
        keep their position. Always sends a synchronous change with the index. */
    void setTablePoint (int index, float x, float y, float curve);

    /** Replaces the points by the first numToCopy of newPoints (all when negative). */
    void setGraphPoints (const juce::Array<GraphPoint>& newPoints, int numToCopy, bool refreshLookUpTable);

    juce::Array<GraphPoint> getGraphPoints() const;
    juce::var getTablePointsAsVarArray() const;

    void setStartAndEndY (float start, float end);

    void setXTextConverter (ValueTextConverter f) { xConverter = std::move (f); }
    void setYTextConverter (ValueTextConverter f) { yConverter = std::move (f); }
    juce::String getXValueText (float v) const;
    juce::String getYValueText (float v) const;

    /** The value as a rounded percentage: 0.5 gives "50%". */
    static juce::String getDefaultTextValue (float v);

    /** The outline in editor coordinates (a value v is drawn at 1 - v); the path's
        bounds are always the unit square. */
    void createPath (juce::Path& path, bool closePath, bool useStartAndEnd) const;

    static juce::var convertTextToVarArray (const juce::String& text);
    static juce::String convertVarArrayToText (const juce::var& array);

    bool isMuted() const noexcept { return muted; }
    void setMuted (bool shouldBeMuted) noexcept { muted = shouldBeMuted; }

private:
    static juce::String pointsToText (const juce::Array<GraphPoint>& points);
    static juce::Array<GraphPoint> pointsFromBlock (const juce::MemoryBlock& mb);
    static juce::Array<GraphPoint> defaultPoints();

    bool muted = false;
    float startY = -1.0f;
    float endY = -1.0f;
    juce::Array<GraphPoint> graphPoints;
    mutable ReadWriteSpinLock graphPointLock;
    ValueTextConverter xConverter = getDefaultTextValue;
    ValueTextConverter yConverter = getDefaultTextValue;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Table)
};

/** The concrete table: a lookup of 512 entries inside the object. */
class SampleLookupTable : public Table
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SampleLookupTable>;

    static constexpr int tableSize = 512;

    SampleLookupTable();
    ~SampleLookupTable() override;

    int getTableSize() const override { return tableSize; }
    const float* getReadPointer() const override { return lookup; }
    float* getWritePointer() override { return lookup; }

    /** The curve at a normalised position, interpolated from the lookup. Real-time
        safe with juce::sendNotificationAsync or dontSendNotification: the position
        is handed to the event channel as the display index first. */
    float getInterpolatedValue (double position, juce::NotificationType notification);

    void setScale (double newScale) noexcept { scale = newScale; }

private:
    double scale = 1.0;
    float lookup[tableSize] = {};

    JUCE_DECLARE_WEAK_REFERENCEABLE (SampleLookupTable)
};

} // namespace quor
