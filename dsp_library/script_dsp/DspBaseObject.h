#pragma once

#include <cstddef>

namespace quor
{

/** Base of the small signal-processing modules that scripts load from a DSP factory
    (biquad, delay, smoother, gainer, noise, allpass, mid/side encoder, peak meter ...).

    The order of the virtual functions is part of the interface: a module made by a loadable
    library is called through this table across the library boundary, so slots are never
    reordered, only added at the end.

    What a module must implement: prepare, block processing and its float parameters. The
    rest has defaults:
    - string parameters: none (getStringParameter gives null, writes are ignored);
    - named constants: none. A module that reports constants (getNumConstants) names them
      with getConstantId; the wrapper asks each index for an integer, a number, a text and a
      buffer, in that order, and takes the first form that answers. The integer form answers
      every index below getNumParameters with the index itself, so a module whose constants
      are its parameter names only has to report and name them;
    - data tables: none. Table i is shared in place with the script as the buffer of
      constant i (the wrapper points that buffer at the table after each prepare).

    Text buffers: getConstantId and the text form of getConstant get a buffer and its
    capacity in `size`; they write a NUL-terminated text and set `size` to its length.

    Thread contract: none of its own. The script wrapper (DspInstance) calls every function
    under its module lock, so a module sees one thread at a time; prepareToPlay never runs
    on the audio thread, and processBlock must neither allocate nor lock.
*/
class DspBaseObject
{
public:
    virtual ~DspBaseObject() = default;

    /** Allocates what processing needs for blocks of up to samplesPerBlock samples. */
    virtual void prepareToPlay (double sampleRate, int samplesPerBlock) = 0;

    /** Processes numSamples samples (at most the prepared block size) of numChannels
        channels in place. */
    virtual void processBlock (float** data, int numChannels, int numSamples) = 0;

    virtual int getNumParameters() const = 0;

    /** The parameter's value (0 for an index outside the parameters). */
    virtual float getParameter (int index) const = 0;

    /** The wrapper passes only indexes below getNumParameters and finite values. */
    virtual void setParameter (int index, float newValue) = 0;

    /** The text of a string parameter and its length in bytes; null when there is none. */
    virtual const char* getStringParameter (int /*index*/, size_t& /*textLength*/) { return nullptr; }
    virtual void setStringParameter (int /*index*/, const char* /*text*/, size_t /*textLength*/) {}

    virtual int getNumConstants() const { return 0; }
    virtual void getConstantId (int /*index*/, char* /*name*/, int& /*size*/) const {}

    /** A buffer constant: the samples and their count. */
    virtual bool getConstant (int /*index*/, float*& /*data*/, int& /*size*/) { return false; }

    /** A text constant (see the class notes for the buffer). */
    virtual bool getConstant (int /*index*/, char* /*text*/, size_t& /*size*/) const { return false; }

    /** An integer constant: by default the parameter index for indexes below the count. */
    virtual bool getConstant (int index, int& value) const
    {
        if (index >= 0 && index < getNumParameters())
        {
            value = index;
            return true;
        }

        return false;
    }

    /** A number constant. */
    virtual bool getConstant (int /*index*/, float& /*value*/) const { return false; }

    /** The tables the module shares with scripts in place (see the class notes). */
    virtual int getNumDataTables() const { return 0; }

    /** Table index's samples and count; null and 0 for an index without a table. The
        pointer stays valid until the next prepareToPlay. */
    virtual void getDataTable (int /*index*/, float*& data, int& size)
    {
        data = nullptr;
        size = 0;
    }
};

} // namespace quor
