// A loadable DSP library for the tests of the library loader, built as its own module
// (and compiled to nothing inside the test program). Two modules: "lib_gain" multiplies by
// its "Gain" (the creation arguments give the first value) and "lib_offset" adds 0.25.

#ifdef QUOR_TEST_DSP_LIBRARY_VERSION

#include "dsp_library/script_dsp/DspBaseObject.h"

#include <cstdlib>
#include <cstring>

// C linkage keeps the function names unmangled and default visibility exports them, so a loader
// can find them by their plain names.
#define TEST_DSP_EXPORT extern "C" __attribute__ ((visibility ("default")))

namespace testdsplibrary
{
struct Gain : public quor::DspBaseObject
{
    // Null or empty arguments give 1. Otherwise atof reads the number, so "0.5" halves the signal
    // and text that doesn't start with a number gives 0, which is silence.
    explicit Gain (const char* arguments) : gain (arguments != nullptr && *arguments != 0 ? (float) std::atof (arguments) : 1.0f) {}

    void prepareToPlay (double, int) override {}

    void processBlock (float** data, int numChannels, int numSamples) override
    {
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                data[c][i] *= gain;
    }

    int getNumParameters() const override { return 1; }
    float getParameter (int index) const override { return index == 0 ? gain : 0.0f; }
    void setParameter (int index, float v) override { if (index == 0) gain = v; }
    int getNumConstants() const override { return 1; }

    // On entry size is the room in name, on return the length without the terminator. "Gain" needs
    // 5 bytes, so with a size of 4 or less both stay unchanged.
    void getConstantId (int index, char* name, int& size) const override
    {
        if (index == 0 && size > 4)
        {
            std::strcpy (name, "Gain");
            size = 4;
        }
    }

    float gain;
};

struct Offset : public quor::DspBaseObject
{
    void prepareToPlay (double, int) override {}

    void processBlock (float** data, int numChannels, int numSamples) override
    {
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                data[c][i] += 0.25f;
    }

    int getNumParameters() const override { return 0; }
    float getParameter (int) const override { return 0.0f; }
    void setParameter (int, float) override {}
};

// The position is the module's index. A new entry also needs the count of 2 raised in
// getNumDspModules and getDspModuleId, and a branch in createDspObject.
static const char* const ids[] = { "lib_gain", "lib_offset" };
} // namespace testdsplibrary

TEST_DSP_EXPORT int getDspLibraryVersion() { return QUOR_TEST_DSP_LIBRARY_VERSION; }
TEST_DSP_EXPORT int getNumDspModules() { return 2; }

TEST_DSP_EXPORT int getDspModuleId (int index, char* buffer, int capacity)
{
    if (index < 0 || index >= 2)
        return -1;

    const auto length = (int) std::strlen (testdsplibrary::ids[index]);

    // The terminator needs room too: "lib_gain" has 8 characters and takes a capacity of 9.
    if (length + 1 > capacity)
        return -1;

    std::memcpy (buffer, testdsplibrary::ids[index], (size_t) length + 1);
    return length;
}

// The caller owns the object and gives it back through destroyDspObject. An unknown id gives
// nullptr.
TEST_DSP_EXPORT quor::DspBaseObject* createDspObject (const char* id, const char* arguments)
{
    if (std::strcmp (id, "lib_gain") == 0)
        return new testdsplibrary::Gain (arguments);

    if (std::strcmp (id, "lib_offset") == 0)
        return new testdsplibrary::Offset();

    return nullptr;
}

// Deletes inside the library, so the object is freed by the module that allocated it.
TEST_DSP_EXPORT void destroyDspObject (quor::DspBaseObject* module)
{
    delete module;
}

#endif
