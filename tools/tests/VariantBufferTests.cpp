/*
 * Tests the script-facing sample buffer and its factory, and how neighbouring complex data classes
 * read numbers given as text. Most script methods are reached through callMethod, which looks them
 * up by name and invokes them with an argument array, while thrownBy turns a thrown juce::String
 * into text that can be compared. Buffers are counted objects held in a var or a Ptr, and raw
 * pointers taken from them are used only while that holder lives. The pitch detector is set on the
 * class, not on a buffer, so the row that replaces it puts the previous one back.
 */
#include <gtest/gtest.h>

#include <limits>

#include "ComplexDataTestSupport.h"
#include "tools/complex_data/QuorAudioThumbnail.h"
#include "tools/complex_data/SliderPackData.h"
#include "tools/complex_data/Table.h"
#include "tools/complex_data/VariantBuffer.h"
#include "tools/helpers/ScriptSizeLimits.h"

namespace
{
using namespace quor;
using namespace quor::test::complex_data;

/** Calls a script method of an object the way the script engine does. */
juce::var callMethod (const juce::var& object, const char* name, juce::Array<juce::var> args = {})
{
    auto* o = object.getDynamicObject();
    // NativeFunctionArgs only points at the object and the arguments. Both outlive the call here,
    // as args is this function's own copy.
    juce::var::NativeFunctionArgs a (object, args.begin(), args.size());
    return o->getProperty (name).getNativeFunction() (a);
}

juce::var makeBuffer (std::initializer_list<float> values)
{
    // The raw pointer is handed to a var at the end, which counts the reference and deletes the
    // buffer with the last holder.
    auto* b = new VariantBuffer ((int) values.size());
    int i = 0;
    for (auto v : values)
        b->setSample (i++, v);
    return juce::var (b);
}

// Returns the thrown message, or an empty string when nothing was thrown. Exceptions of other
// types are not caught here and fail the test.
std::string thrownBy (const std::function<void()>& f)
{
    try { f(); }
    catch (const juce::String& s) { return s.toStdString(); }
    return {};
}

TEST (VariantBuffer, CreatedBuffersAreSilentAndDescribeThemselves)
{
    juce::var factoryVar (new VariantBuffer::Factory());

    auto four = callMethod (factoryVar, "create", { 4 });
    // An assertion that ends the test, because the next line dereferences the result of fromVar.
    ASSERT_TRUE (VariantBuffer::isBuffer (four));
    EXPECT_EQ (VariantBuffer::fromVar (four)->toString(), "Buffer (size: 4), Max: 0.000, RMS: 0.000");
    EXPECT_EQ (VariantBuffer::fromVar (callMethod (factoryVar, "create"))->size, 0);
    EXPECT_EQ (VariantBuffer (0).toString(), "Buffer (size: 0)");

    // Max is the largest magnitude, so -1.0 gives 1.000. RMS is sqrt ((0.25 + 1.0) / 2) = sqrt
    // (0.625) = 0.791.
    auto b = makeBuffer ({ 0.5f, -1.0f });
    EXPECT_EQ (VariantBuffer::fromVar (b)->toString(), "Buffer (size: 2), Max: 1.000, RMS: 0.791");
}

// A script names the size of a new buffer: it is checked before anything is allocated.
TEST (VariantBuffer, CreatedSizesStayWithinTheRequestLimit)
{
    juce::var factoryVar (new VariantBuffer::Factory());
    const auto limit = quor::ScriptSizeLimits::requestedCount;

    // The limit itself is still accepted; one more is refused.
    EXPECT_EQ (VariantBuffer::fromVar (callMethod (factoryVar, "create", { limit }))->size, limit);
    EXPECT_EQ (thrownBy ([&] { callMethod (factoryVar, "create", { limit + 1 }); }), "Buffer size out of range: " + std::to_string (limit + 1));
    EXPECT_EQ (thrownBy ([&] { callMethod (factoryVar, "create", { 1.3e9 }); }), "Buffer size out of range: 1300000000");
    // 1 << 40 cut to 32 bits would be 0 and pass as an empty buffer, so the full number in the
    // message shows that the check sees the 64-bit value.
    EXPECT_EQ (thrownBy ([&] { callMethod (factoryVar, "create", { (juce::int64) 1 << 40 }); }), "Buffer size out of range: 1099511627776");
    // Negative sizes and NaN are not errors: they give an empty buffer.
    EXPECT_EQ (VariantBuffer::fromVar (callMethod (factoryVar, "create", { -5 }))->size, 0);
    EXPECT_EQ (VariantBuffer::fromVar (callMethod (factoryVar, "create", { std::numeric_limits<double>::quiet_NaN() }))->size, 0);
}

TEST (VariantBuffer, SampleAccessChecksIndicesAndScrubsValues)
{
    VariantBuffer b (3);
    // NaN is replaced by 0 when it is written, so the read on the next line finds a plain zero.
    b.setSample (1, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ ((double) b.getSample (1), 0.0);
    b.setSample (2, 0.5f);
    EXPECT_EQ (b[2], 0.5f);

    // The message opens with the buffer's own description, so it depends on the samples set above:
    // 0, 0 and 0.5 give an RMS of sqrt (0.25 / 3) = 0.289. Index 3 is the first one past the end.
    EXPECT_EQ (thrownBy ([&] { b.getSample (3); }), "Buffer (size: 3), Max: 0.500, RMS: 0.289 Error: Invalid get sample index: 3");
    EXPECT_EQ (thrownBy ([&] { b.setSample (-1, 1.0f); }), "Buffer (size: 3), Max: 0.500, RMS: 0.289 Error: Invalid set sample index: -1");
    // The index is checked before a reference is handed out, so the assignment does not take
    // place.
    EXPECT_EQ (thrownBy ([&] { b[7] = 1.0f; }), "Buffer (size: 3), Max: 0.500, RMS: 0.289 Error: Invalid sample index: 7");
}

TEST (VariantBuffer, ArithmeticChecksTheSecondBuffer)
{
    VariantBuffer a (3), small (2), big (4);
    a.fill (2.0f);
    big.fill (0.5f);

    // A larger second buffer is fine; only its first three samples are used. The samples of a go 2
    // * 0.5 = 1, then + 1 = 2, then - 0.5 = 1.5, and the last step multiplies by 0.
    a *= big;
    a += 1.0f;
    a -= big;
    a *= std::numeric_limits<float>::infinity(); // scrubbed to 0 first
    EXPECT_EQ (a[0], 0.0f);

    a.fill (1.5f);
    a.copyInto (big);
    EXPECT_EQ (big[2], 1.5f);
    // a has three samples, so the fourth one of big keeps its old value.
    EXPECT_EQ (big[3], 0.5f);

    // The number in the message differs by operation: *= names the size of the second buffer, 2,
    // while the other three name the size of a, 3.
    EXPECT_EQ (thrownBy ([&] { a *= small; }), "second buffer too small: 2");
    EXPECT_EQ (thrownBy ([&] { a += small; }), "second buffer too small: 3");
    EXPECT_EQ (thrownBy ([&] { a.copyFrom (small); }), "second buffer too small: 3");
    EXPECT_EQ (thrownBy ([&] { a.copyInto (small); }), "destination buffer too small: 3");
}

TEST (VariantBuffer, AnalysingMethods)
{
    auto b = makeBuffer ({ 0.1f, -0.9f, 0.9f });
    // -0.9 and 0.9 have the same magnitude; the first of them wins.
    EXPECT_EQ ((int) callMethod (b, "indexOfPeak"), 1);
    EXPECT_NEAR ((double) callMethod (b, "getMagnitude"), 0.9, 1e-6);
    // The arguments are a start and a count, so { 0, 1 } covers just the 0.1.
    EXPECT_NEAR ((double) callMethod (b, "getMagnitude", { 0, 1 }), 0.1, 1e-6);
    EXPECT_NEAR ((double) callMethod (b, "getMagnitude", { -5, 100 }), 0.9, 1e-6) << "range clamped";
    // The RMS of a single sample is its magnitude, which makes the expected value independent of
    // the other two.
    EXPECT_NEAR ((double) callMethod (b, "getRMSLevel", { 2, 1 }), 0.9, 1e-6);

    // The result is an array of the lowest and the highest sample, with their signs, not of
    // magnitudes.
    auto range = callMethod (b, "getPeakRange");
    EXPECT_NEAR ((double) range[0], -0.9, 1e-6);
    EXPECT_NEAR ((double) range[1], 0.9, 1e-6);
    EXPECT_EQ ((double) callMethod (juce::var (new VariantBuffer (4)), "getPeakRange")[1], 0.0);

    EXPECT_EQ ((int) callMethod (juce::var (new VariantBuffer (4)), "indexOfPeak", { -2, 2 }), 0) << "negative start clamped";

    // Works in place: the same buffer is read on the next line, where the peak of 0.9 has been
    // scaled to 1.
    callMethod (b, "normalise");
    EXPECT_NEAR (VariantBuffer::fromVar (b)->getReadPointer()[2], 1.0f, 1e-6f);
}

TEST (VariantBuffer, TrimKeepsTheMiddle)
{
    auto b = makeBuffer ({ 1, 2, 3, 4, 5 });
    // The two arguments are the counts to cut from the start and from the end: 5 - 1 - 1 = 3
    // samples, namely 2, 3 and 4. The var stays in a local because t below is a raw pointer into
    // it.
    const auto trimmed = callMethod (b, "trim", { 1, 1 });
    auto* t = VariantBuffer::fromVar (trimmed);
    ASSERT_EQ (t->size, 3);
    EXPECT_EQ (t->getReadPointer()[0], 2.0f);
    EXPECT_EQ (t->getReadPointer()[2], 4.0f);
    // Cutting two samples from an empty buffer gives size 0, not a negative size.
    EXPECT_EQ (VariantBuffer::fromVar (callMethod (juce::var (new VariantBuffer (0)), "trim", { 1, 1 }))->size, 0);
}

TEST (VariantBuffer, CharStringEncodesTheEnvelope)
{
    auto b = makeBuffer ({ 1, 1, 0, 0 });
    const auto s = callMethod (b, "toCharString", { 2 }).toString();
    // Each of the two requested steps takes two characters, so the text has 2 * 2 = 4. The first
    // pair stands for the samples 1, 1 and the second for 0, 0.
    ASSERT_EQ (s.length(), 4);
    // 1.0 maps to 84 steps: 40 + 84 = 124, raised past the backslash to 125.
    EXPECT_EQ ((int) s[0], 125);
    // 40 is the character code for level 0, the base that the steps are added to.
    EXPECT_EQ ((int) s[1], 40);
    EXPECT_EQ ((int) s[2], 40);
    EXPECT_EQ ((int) s[3], 40);

    EXPECT_EQ (callMethod (juce::var (new VariantBuffer (0)), "toCharString").toString(), "");
    EXPECT_EQ (callMethod (b, "toCharString", { 10 }).toString(), "") << "more characters than samples";
}

// Complex data takes numbers from scripts, saved objects and event values, where a number may
// come as text: one whose exponent an int cannot hold reads as "0" reads (parser_text), where
// JUCE's reader wrapped the exponent.
TEST (ComplexDataNumbers, ATextWithAnExponentBeyondAnIntReadsAsZero)
{
    struct Row
    {
        const char* name;
        // Returns text whatever the reader's own result type is, so that one comparison serves
        // each row.
        std::function<juce::String (const juce::var& number)> read; // what the reader made of it
    };

    struct IndexListener : public Table::Listener
    {
        void indexChanged (float newIndex) override { index = newIndex; }
        float index = -1.0f;
    };

    // Each row passes the number to one reader and builds its objects anew on every call, so the
    // two calls made per row do not influence each other.
    const Row rows[] = {
        { "slider pack values from an array", [] (const juce::var& number) {
              SliderPackData d;
              d.setFromVar (juce::Array<juce::var> { 0.5, number });
              return juce::String (d.getValue (1));
          } },
        { "slider pack text of an array", [] (const juce::var& number) {
              return SliderPackData::arrayToBase64 (juce::Array<juce::var> { number, 0.25 });
          } },
        { "table text of point arrays", [] (const juce::var& number) {
              // Points are arrays of three numbers; the tested one is the second number of the
              // last point.
              const juce::var first (juce::Array<juce::var> { 0.0, 0.0, 0.5 });
              const juce::var last (juce::Array<juce::var> { 1.0, number, 0.5 });
              return Table::convertVarArrayToText (juce::Array<juce::var> { first, last });
          } },
        { "char string range", [] (const juce::var& number) {
              auto b = makeBuffer ({ 1, 1, 0, 0 });
              return callMethod (b, "toCharString", { 2, juce::Array<juce::var> { number, 1.0 } }).toString();
          } },
        { "thumbnail display gain", [] (const juce::var& number) {
              // The var made two lines below takes the reference to this object and deletes it
              // after the options were read.
              auto* o = new juce::DynamicObject();
              o->setProperty ("displayGain", number);
              return juce::String (QuorAudioThumbnail::RenderOptions::fromJSON (juce::var (o)).displayGain);
          } },
        { "thumbnail down-sample factor", [] (const juce::var& number) {
              auto* o = new juce::DynamicObject();
              o->setProperty ("manualDownSampleFactor", number);
              return juce::String (QuorAudioThumbnail::RenderOptions::fromJSON (juce::var (o)).manualDownSampleFactor);
          } },
        { "pitch detection sample rate", [] (const juce::var& number) {
              // A detector that answers with the rate it was handed.
              const auto previous = VariantBuffer::getPitchDetector();
              VariantBuffer::setPitchDetector ([] (const juce::AudioBuffer<float>&, int, int, double rate) { return rate; });
              const auto rate = callMethod (makeBuffer ({ 0.5f, -0.5f }), "detectPitch", { number }).toString();
              VariantBuffer::setPitchDetector (previous);
              return rate;
          } },
        { "display index sent to the updater", [] (const juce::var& number) {
              ComplexDataUIUpdaterBase updater;
              // Sent synchronously, so the message is handled before the value is read on the next
              // line.
              updater.sendDisplayChangeMessage (ComplexDataUIUpdaterBase::EventType::DisplayIndex, number, juce::sendNotificationSync);
              return juce::String (updater.getLastDisplayValue());
          } },
        { "display index heard by a table listener", [] (const juce::var& number) {
              // The event is handed straight to the listener without a table; the base class turns
              // it into the indexChanged call that stores the index.
              IndexListener l;
              l.onComplexDataEvent (ComplexDataUIUpdaterBase::EventType::DisplayIndex, number);
              return juce::String (l.index);
          } },
    };

    for (const auto& row : rows)
        EXPECT_EQ (row.read ("1e4294967306"), row.read ("0")) << row.name;
}

TEST (VariantBuffer, Base64RoundTripIsCheckedIndependently)
{
    auto b = makeBuffer ({ 0.25f, -0.5f, 0.125f });
    const auto text = callMethod (b, "toBase64").toString();
    ASSERT_TRUE (text.startsWith ("Buffer"));

    // Skips the six letters of "Buffer" and decodes the rest with the test helpers instead of
    // fromBase64, so a mistake shared by writer and reader would still show. The samples are
    // powers of two, so exact comparison is fine.
    const auto floats = floatsFromBytes (decodeMemoryBlockText (text.substring (6).toStdString()));
    EXPECT_EQ (floats, (std::vector<float> { 0.25f, -0.5f, 0.125f }));

    // Starts with seven samples to show that loading changes the size to that of the text.
    auto target = juce::var (new VariantBuffer (7));
    EXPECT_TRUE ((bool) callMethod (target, "fromBase64", { text }));
    auto* t = VariantBuffer::fromVar (target);
    ASSERT_EQ (t->size, 3);
    EXPECT_EQ (t->getReadPointer()[1], -0.5f);

    // Text without the prefix is answered with false and leaves the buffer as it was, whereas a
    // missing argument and oversized data, further down, throw.
    EXPECT_FALSE ((bool) callMethod (target, "fromBase64", { "12.ABC" })) << "no prefix";
    EXPECT_EQ (t->size, 3);

    EXPECT_EQ (thrownBy ([&] { callMethod (target, "fromBase64"); }), "expected string");

    // One byte above the largest accepted size, so the limit itself is what refuses it.
    juce::MemoryBlock huge ((size_t) VariantBuffer::maxBase64Bytes + 1, true);
    EXPECT_EQ (thrownBy ([&] { t->fromBase64 ("Buffer" + huge.toBase64Encoding()); }), "Too big");
}

TEST (VariantBuffer, LoadingTextIntoAReferringBufferLeavesTheOriginalAlone)
{
    VariantBuffer::Ptr original (new VariantBuffer (2));
    original->fill (0.5f);

    VariantBuffer::Ptr view (new VariantBuffer (0));
    // From here the view reads the samples of original instead of its own.
    view->referTo (original.get());
    // The loaded data has the same two samples in size as original, so it would fit into the
    // shared memory. Only the check of original at the end tells whether the view got memory of
    // its own.
    const auto text = VariantBuffer::fromVar (makeBuffer ({ 9.0f, 9.0f }))->toBase64();
    EXPECT_TRUE (view->fromBase64 (text));

    EXPECT_EQ (view->getReadPointer()[0], 9.0f);
    EXPECT_EQ (original->getReadPointer()[0], 0.5f);
}

TEST (VariantBuffer, ReferringStaysInsideTheOtherBuffer)
{
    auto* factory = new VariantBuffer::Factory();
    juce::var factoryVar (factory);

    auto source = makeBuffer ({ 1, 2, 3, 4, 5 });

    // extra holds the optional offset and size that follow the source in the call.
    struct Case { juce::Array<juce::var> extra; int expectedOffset; int expectedSize; };
    // The size is cut to what is left after the offset: { 3, 10 } gives 5 - 3 = 2. A negative size
    // means up to the end, 5 - 1 = 4, and an offset of 9 is pulled back to 5, which leaves
    // nothing.
    const Case cases[] = {
        { {}, 0, 5 },
        { { 2 }, 2, 3 },        // from offset 2 to the end, not past it
        { { 1, 2 }, 1, 2 },
        { { 3, 10 }, 3, 2 },    // clamped to the end
        { { 1, -1 }, 1, 4 },
        { { 9 }, 5, 0 },
    };

    for (const auto& c : cases)
    {
        juce::Array<juce::var> args { source };
        args.addArray (c.extra);
        auto view = callMethod (factoryVar, "referTo", args);
        auto* v = VariantBuffer::fromVar (view);
        ASSERT_NE (v, nullptr);
        EXPECT_EQ (v->size, c.expectedSize);

        // An empty view has no last sample to write to.
        if (c.expectedSize > 0)
        {
            // The last sample of the view is the source's sample at offset + size - 1. As the
            // source counts up from 1, its value was offset + size, for { 1, 2 } index 2 and value
            // 3; this is written back at the end so that the next case starts from the same
            // source.
            auto* s = VariantBuffer::fromVar (source);
            EXPECT_EQ (v->getReadPointer(), s->getReadPointer() + c.expectedOffset);
            (*v)[v->size - 1] = 42.0f; // writes through to the source
            EXPECT_EQ (s->getReadPointer()[c.expectedOffset + c.expectedSize - 1], 42.0f);
            (*v)[v->size - 1] = (float) (c.expectedOffset + c.expectedSize);
        }
    }

    EXPECT_EQ (thrownBy ([&] { callMethod (factoryVar, "referTo", { 3 }); }), "Referenced object is not a buffer");
}

TEST (VariantBuffer, TheReferStackHoldsSixtyFourBuffers)
{
    auto* factory = new VariantBuffer::Factory();
    juce::var factoryVar (factory);

    auto source = makeBuffer ({ 1, 2 });
    // Keeps the views alive: a slot is free again once the var holding its buffer is gone, so
    // without this the limit would not be reached.
    std::vector<juce::var> held;

    for (int i = 0; i < VariantBuffer::Factory::stackSize; ++i)
        held.push_back (callMethod (factoryVar, "referTo", { source }));

    EXPECT_EQ (thrownBy ([&] { callMethod (factoryVar, "referTo", { source }); }), "Buffer stack size reached!");

    held.pop_back(); // one released: available again
    EXPECT_NO_THROW (held.push_back (callMethod (factoryVar, "referTo", { source })));

    // callMethod uses one object both for the lookup and as the call's own object, so the
    // arguments are put together by hand here to run the factory's function on a different object.
    juce::var notTheFactory (new juce::DynamicObject());
    juce::Array<juce::var> args { source };
    juce::var::NativeFunctionArgs a (notTheFactory, args.begin(), args.size());
    EXPECT_EQ (thrownBy ([&] { factory->getProperty ("referTo").getNativeFunction() (a); }), "Factory Object is wrong");
}

} // namespace
