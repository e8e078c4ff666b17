#pragma once

#include "nodeflow/core/PlaybackSpecs.h"
#include "nodeflow/data/NodeDataBase.h"
#include "tools/complex_data/SimpleRingBuffer.h"

namespace nodeflow
{
namespace data
{

/** The display-buffer part of a node object: the node writes what it shows (a
    modulation curve, analysed audio, a stage position) into a quor::SimpleRingBuffer
    handed to it as external data, and the buffer's editors draw it.

    Connecting a buffer makes this object its writer and gives the buffer the property
    object of this node's kind (createPropertyObject; by default the modulation
    plotter's, type code 1000), built fresh when the buffer holds one of another kind.
    Without a buffer every write and event is skipped: processing never depends on a
    display.

    Thread contract: setExternalData / connectToRingBuffer run on the message thread
    while the host keeps the audio thread away from the node (under its lock); the
    audio thread then reads `rb` without a lock. updateBuffer and the event posts run on
    the audio thread: they never allocate and never wait (the ring buffer drops a write
    that meets a resize).
*/
/** The size check of a property object whose buffer has one fixed shape: "BufferLength"
    and "NumChannels" become the given values (true when the value was changed); other ids
    are refused (false, value kept). */
inline bool forceFixedShape (const juce::Identifier& id, int& value, int length, int numChannels) noexcept
{
    static const juce::Identifier lengthId ("BufferLength"), channelsId ("NumChannels");
    const int forced = id == lengthId ? length : (id == channelsId ? numChannels : -1);

    if (forced < 0)
        return false;

    const bool changed = value != forced;
    value = forced;
    return changed;
}

template <int NumDisplayBuffers>
struct display_buffer_base : public base,
                             public quor::SimpleRingBuffer::WriterBase
{
    static_assert (NumDisplayBuffers == 1, "a node object has one display buffer");

    ~display_buffer_base() override
    {
        if (rb != nullptr && rb->getWriter() == this)
            rb->setWriter (nullptr);
    }

    /** Keeps the view and connects the ring buffer it holds (none for other data). */
    void setExternalData (const sigex::ExternalData& d, int index) override
    {
        base::setExternalData (d, index);
        connectToRingBuffer (dynamic_cast<quor::SimpleRingBuffer*> (d.obj));
    }

    /** Detaches from the previous buffer, becomes the writer of the new one and installs
        this node's property object when the buffer holds one of another kind. */
    virtual void connectToRingBuffer (quor::SimpleRingBuffer* newBuffer)
    {
        if (rb != nullptr && rb->getWriter() == this)
            rb->setWriter (nullptr);

        rb = newBuffer;

        if (rb == nullptr)
            return;

        rb->setWriter (this);
        rb->setPropertyTypeCode (getPropertyTypeCode());

        auto* current = rb->getPropertyObject();

        if (current == nullptr || current->getTypeCode() != getPropertyTypeCode())
            rb->setPropertyObject (createPropertyObject());
    }

    /** Passes the sample rate on to the buffer's readers. */
    virtual void prepare (PlaybackSpecs specs)
    {
        if (rb != nullptr)
            rb->setSampleRate (specs.sampleRate);
    }

    /** The property object for this node's buffer; the caller takes ownership. */
    virtual quor::SimpleRingBuffer::PropertyObject* createPropertyObject()
    {
        return new quor::ModPlotterPropertyObject (this);
    }

    virtual int getPropertyTypeCode() const { return quor::ModPlotterPropertyObject::typeCode; }

    /** Writes one value for numSamples samples while the buffer is active. Audio thread. */
    void updateBuffer (double value, int numSamples) noexcept
    {
        if (rb != nullptr && rb->isActive())
            rb->write (value, numSamples);
    }

    quor::SimpleRingBuffer* getRingBuffer() const noexcept { return rb.get(); }

    /** The event channel of the connected buffer, null without one. */
    quor::ComplexDataUIUpdaterBase* getEventChannel() const noexcept
    {
        return rb != nullptr ? &rb->getUpdater() : nullptr;
    }

protected:
    quor::SimpleRingBuffer::Ptr rb;
};

} // namespace data
} // namespace nodeflow
