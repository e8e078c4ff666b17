// DSP factories and the script's library loader: the core factory's registry and its
// creation states, the shared holder, loadable libraries (and files that are none), the
// DSP object defaults, instance preparation and unloading, and the instance's guards.

#include "DspTestModules.h"
#include "core/main_controller/MainController.h"
#include "node_network/tests/TestNodeFamily.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/LockCounter.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "scripting/api_objects/QuorCoreDspFactory.h"

#include <gtest/gtest.h>

#include <thread>

namespace quor::dsp_test
{

namespace
{
// Follows a DSP module from its factory to its end: the shared Handler owns the static factories,
// a factory makes instances, and a LibraryLoader offers scripts the core factory or one opened
// from a file. Instances and loaders keep their factory alive, so the lifetime tests take a count
// of live factories first and must drop their pointers before comparing again. The instance tests
// go through create, prepare, process and unload, some with several threads; p.audioThreadId tells
// an instance which thread must not wait. The order of coreIds matters, as the module list and the
// creation table are compared with it by position.
const juce::StringArray coreIds { "delay", "smoother", "smoothed_gainer", "stereo", "sine", "noise",
                                  "allpass", "ms_encoder", "peak_meter", "additive_synth", "glitch_creator", "biquad" };

// A var that holds no array gives an empty list, so a wrong result shows up as a failed
// comparison.
juce::StringArray toStrings (const juce::var& list)
{
    juce::StringArray s;

    if (auto* a = list.getArray())
        for (const auto& v : *a)
            s.add (v.toString());

    return s;
}

// Takes the caller's holder by reference, so asking for the factory adds no further holder to the
// handler whose reference count is tested below.
DspFactory::Ptr coreFactory (juce::SharedResourcePointer<DspFactory::Handler>& h)
{
    return h->getStaticFactory (QuorCoreDspFactory::getFactoryId());
}
} // namespace

// An unknown name is refused in two ways: createDspBaseObject returns null, while createModule
// throws a juce::String, which callers have to catch.
TEST (DspFactory, TheCoreFactoryListsItsTwelveModulesInOrderAndMakesNoOther)
{
    juce::SharedResourcePointer<DspFactory::Handler> handler;
    auto core = coreFactory (handler);
    ASSERT_NE (core, nullptr);
    EXPECT_EQ (core->getId().toString(), "core");
    EXPECT_EQ (toStrings (core->getModuleList()), coreIds);

    for (const auto& id : coreIds)
        EXPECT_NE (core->createModule (id, {}), nullptr) << id;

    EXPECT_EQ (core->createDspBaseObject ("nope", {}), nullptr);

    try
    {
        core->createModule ("nope", {});
        ADD_FAILURE() << "an unknown module must be refused";
    }
    catch (const juce::String& error)
    {
        EXPECT_EQ (error, "nope wasn't found.");
    }
}

TEST (DspFactory, OneHandlerServesEveryHolderAndItsLastReleaseDeletesTheFactories)
{
    // The temporary counts itself, so 1 means that nobody else holds the handler. It is gone at
    // the end of the statement, before the next line counts; with another holder alive the core
    // factory would already be in that count and before + 1 would not be reached.
    ASSERT_EQ (juce::SharedResourcePointer<DspFactory::Handler>().getReferenceCount(), 1) << "no other holder may exist";
    const auto before = DspFactory::getNumLiveFactories();

    {
        juce::SharedResourcePointer<DspFactory::Handler> a, b;
        EXPECT_EQ (&a.get(), &b.get());
        EXPECT_EQ (DspFactory::getNumLiveFactories(), before + 1) << "one core factory for both";
        EXPECT_EQ (a->getNumStaticFactories(), 1);
        EXPECT_EQ (coreFactory (a), coreFactory (b));
    }

    EXPECT_EQ (DspFactory::getNumLiveFactories(), before) << "the last holder deleted the handler with its factory";

    // A module keeps its factory: the factory goes with the module's unload.
    DspInstance::Ptr instance;

    {
        juce::SharedResourcePointer<DspFactory::Handler> h;
        // The holder goes at the end of this block, which leaves the instance as the one thing
        // that keeps the core factory alive.
        instance = coreFactory (h)->createModule ("sine", {});
    }

    EXPECT_EQ (DspFactory::getNumLiveFactories(), before + 1);
    // The instance object itself is still held by the pointer here; unload alone gives up the
    // module and the factory.
    instance->unload();
    EXPECT_EQ (DspFactory::getNumLiveFactories(), before);

    // Every network and every main controller keeps the holder while it lives.
    {
        nodeflow::testfamily::Holder holder;
        juce::ValueTree processor ("Processor");
        juce::ValueTree networks (nodeflow::PropertyIds::Networks);
        // The smallest tree the holder restores from: a Processor with a Networks child that
        // contains one network.
        networks.appendChild (nodeflow::testfamily::makeNetworkTree ("net", {}), nullptr);
        processor.appendChild (networks, nullptr);
        holder.restoreNetworks (processor);

        // The network hands out its loader as a more general type; the cast shows that it is the
        // DSP loader, which without a library name uses the core factory.
        auto* loader = dynamic_cast<DspFactory::LibraryLoader*> (holder.getActiveNetwork()->getLibraryLoader());
        ASSERT_NE (loader, nullptr);
        EXPECT_EQ (loader->getFactory()->getId().toString(), "core");
        EXPECT_EQ (DspFactory::getNumLiveFactories(), before + 1);
    }

    EXPECT_EQ (DspFactory::getNumLiveFactories(), before);

    {
        MainController mc;
        EXPECT_EQ (DspFactory::getNumLiveFactories(), before + 1);
    }

    EXPECT_EQ (DspFactory::getNumLiveFactories(), before);
}

TEST (DspFactory, ScriptsListAndLoadModulesAndBadLoadsGiveUndefinedWithOneConsoleLine)
{
    LibrariesProcessor p;
    ASSERT_TRUE (p.compile ("const var sine = Libraries.load(\"sine\");").wasOk());

    EXPECT_EQ (toStrings (p.eval ("Libraries.list()")), coreIds);
    // A module's constants give parameter indexes: Frequency is 1, and reading parameter 1 on the
    // next line gives the 220 Hz a new sine starts with.
    EXPECT_EQ (p.eval ("sine.Frequency").toString(), "1");
    EXPECT_EQ ((double) p.eval ("sine.getParameter(sine.Frequency)"), 220.0);

    struct Row
    {
        const char* call;
        const char* line;
    };

    // The last row shows that a path gets no treatment of its own as a module id: it is one more
    // name the factory does not know.
    const Row rows[] = {
        { "Libraries.load(\"nope\")", "Libraries.load: nope wasn't found." },
        { "Libraries.load(42)", "Libraries.load: the module id must be a text" },
        { "Libraries.load(\"sine\", 5)", "Libraries.load: the arguments must be a text" },
        { "Libraries.load(\"../../etc\")", "Libraries.load: ../../etc wasn't found." },
    };

    for (const auto& row : rows)
    {
        // Cleared for each row, so the count of one below belongs to this call alone.
        p.softErrors.clear();
        EXPECT_TRUE (p.eval (row.call).isUndefined()) << row.call;
        EXPECT_EQ (p.softErrors.size(), 1) << row.call;
        EXPECT_TRUE (p.saw (row.line)) << row.call << ": " << p.softErrors.joinIntoString ("\n");
    }

    // Called on another object, the loader's functions give undefined.
    DspFactory::LibraryLoader::Ptr loader (new DspFactory::LibraryLoader (&p));
    const juce::var other (new juce::DynamicObject());
    const juce::var arguments[] = { "sine" };

    for (const auto* name : { "load", "list" })
    {
        // The function is taken out of the loader and called with a chosen "this", as happens when
        // a script stores it in another object.
        const auto f = loader->getProperty (name).getNativeFunction();
        ASSERT_TRUE (f != nullptr) << name;
        EXPECT_TRUE (f (juce::var::NativeFunctionArgs (other, arguments, 1)).isUndefined()) << name;
        // The same function and arguments with the loader as "this" give a result, so the
        // undefined above comes from the wrong object and not from the arguments.
        EXPECT_FALSE (f (juce::var::NativeFunctionArgs (juce::var (loader.get()), arguments, 1)).isUndefined()) << name;
    }
}

//==============================================================================
struct CreationRow
{
    const char* module;
    // Compared with the instance's own count. The loop further down checks as many parameters as
    // the row lists values, so a new row needs one value for each parameter or the rest go
    // unchecked.
    int numParameters;
    std::vector<std::pair<const char*, float>> values; // constant name (or "#index") and value
};

TEST (DspFactory, EveryCoreModuleStartsInItsCreationState)
{
    // The position of a value in its row is the parameter index it is expected at. Names starting
    // with # are for modules whose parameters have no named constant.
    const std::vector<CreationRow> rows {
        { "delay", 1, { { "DelayTime", 0.0f } } },
        { "smoother", 1, { { "SmoothingTime", 0.0f } } },
        { "smoothed_gainer", 4, { { "Gain", 1.0f }, { "SmoothingTime", 200.0f }, { "FastMode", 1.0f }, { "TargetValue", 1.0f } } },
        { "stereo", 2, { { "Width", 0.5f }, { "PseudoStereoAmount", 0.0f } } },
        { "sine", 5, { { "ResetPhase", 0.0f }, { "Frequency", 220.0f }, { "Phase", 0.0f }, { "Amplitude", 1.0f }, { "GlideTime", 0.0f } } },
        { "noise", 1, { { "Gain", 1.0f } } },
        { "allpass", 3, { { "DelayLeft", 0.0f }, { "DelayRight", 0.0f }, { "SmoothingTime", 0.0f } } },
        { "ms_encoder", 1, { { "Width", 1.0f } } },
        { "peak_meter", 9, { { "EnablePeak", 1.0f }, { "EnableRMS", 0.0f }, { "StereoMode", 1.0f }, { "PeakDecayFactor", 0.3f },
                             { "RMSDecayFactor", 0.5f }, { "PeakLevelLeft", 0.0f }, { "PeakLevelRight", 0.0f },
                             { "RMSLevelLeft", 0.0f }, { "RMSLevelRight", 0.0f } } },
        { "additive_synth", 6, { { "#0", 0.0f }, { "#1", 0.0f }, { "#2", 0.0f }, { "#3", 0.0f }, { "#4", 0.0f }, { "#5", 0.0f } } },
        { "glitch_creator", 2, { { "EnableGlitches", 1.0f }, { "SlowParameter", 0.0f } } },
        { "biquad", 4, { { "Frequency", 20000.0f }, { "Q", 1.0f }, { "Gain", 0.0f }, { "Mode", 0.0f } } },
    };

    // An assertion, because the loop uses the row number as an index into coreIds.
    ASSERT_EQ (rows.size(), (size_t) coreIds.size());
    juce::SharedResourcePointer<DspFactory::Handler> h;

    for (size_t r = 0; r < rows.size(); ++r)
    {
        const auto& row = rows[r];
        SCOPED_TRACE (row.module);
        EXPECT_EQ (coreIds[(int) r], row.module) << "the table follows the registration order";

        auto instance = coreFactory (h)->createModule (row.module, {});
        ASSERT_EQ (instance->getNumParameters(), row.numParameters);

        for (size_t i = 0; i < row.values.size(); ++i)
        {
            const juce::String name (row.values[i].first);
            int index = (int) i;

            if (! name.startsWith ("#"))
            {
                // For a named value, three numbers have to agree: FastMode is third in its row, so
                // i is 2, it must be constant 2, that constant's value must be 2, and parameter 2
                // must read 1.
                const auto c = instance->findConstant (juce::Identifier (name));
                ASSERT_GE (c, 0) << name;
                EXPECT_EQ (c, (int) i) << name << " is constant " << c;
                index = (int) instance->getConstantValue (c);
            }

            EXPECT_EQ (index, (int) i) << name << " names parameter " << i;
            EXPECT_FLOAT_EQ (instance->getParameter (index), row.values[i].second) << name;
        }
    }
}

TEST (DspInstance, TheBlockPathOfEveryCoreModuleNeitherAllocatesNorLocks)
{
    juce::SharedResourcePointer<DspFactory::Handler> h;
    juce::AudioBuffer<float> block (2, 2048);

    for (const auto& id : coreIds)
    {
        SCOPED_TRACE (id);
        auto instance = coreFactory (h)->createModule (id, {});
        // Preparing may allocate, so it is done before the counters exist.
        instance->prepareToPlay (48000.0, 512);
        int allocations = 0, locks = 0;

        for (int i = 0; i < 50; ++i)
        {
            block.clear();
            // A single impulse in the left channel gives the module something to work on. The
            // buffer is filled anew each round, while the module's own state carries on from round
            // to round.
            block.setSample (0, 0, 1.0f);
            const test::ScopedAllocationCounter allocationCounter;
            const test::ScopedLockCounter lockCounter;
            // The check sits inside the counted scope, so when it fails, building the failure
            // message can raise the allocation count as well.
            EXPECT_TRUE (instance->processChannels (block.getArrayOfWritePointers(), 2, 2048)); // four pieces of 512
            allocations += allocationCounter.getNumAllocations();
            locks += lockCounter.getNumLocks();
        }

        EXPECT_EQ (allocations, 0);
        EXPECT_EQ (locks, 0);
    }
}

TEST (DspInstance, BlocksParameterChangesAndPreparesFromThreeThreadsStayConsistent)
{
    LibrariesProcessor p;
    juce::SharedResourcePointer<DspFactory::Handler> h;
    // The instance is given p so that it can compare the calling thread with p.audioThreadId.
    auto instance = coreFactory (h)->createModule ("biquad", {}, &p);
    instance->prepareToPlay (48000.0, 256);

    std::atomic<int> blocks { 0 }, skipped { 0 };
    std::atomic<bool> stop { false }, badSample { false };

    std::thread audio ([&]
    {
        // Done before the first block: as the audio thread, processChannels returns false when the
        // module is held elsewhere and does not wait for it.
        p.audioThreadId.store (juce::Thread::getCurrentThreadId());
        juce::AudioBuffer<float> b (2, 256);
        juce::Random r (1);

        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    b.setSample (c, i, r.nextFloat() - 0.5f);

            // A skipped block still holds the finite random input, so it cannot trip the sample
            // check that follows.
            if (! instance->processChannels (b.getArrayOfWritePointers(), 2, 256))
                skipped.fetch_add (1);

            for (int i = 0; i < 256; ++i)
                if (! std::isfinite (b.getSample (0, i)))
                    badSample.store (true);

            // Counts skipped blocks too, so blocks minus skipped is the number that was really
            // processed.
            blocks.fetch_add (1);
        }
    });

    std::thread control ([&]
    {
        juce::Random r (2);

        while (! stop.load())
        {
            // Parameters 0 and 3 of the biquad are Frequency and Mode. The frequency moves between
            // 20 and 15020, the mode between 0 and 6.
            instance->setParameter (0, 20.0 + 15000.0 * r.nextDouble());
            instance->setParameter (3, r.nextInt (7));
        }
    });

    // The test thread prepares again and again with other block sizes meanwhile.
    for (int i = 0; i < 2000 || blocks.load() < 2000; ++i)
        instance->prepareToPlay (i % 2 == 0 ? 48000.0 : 44100.0, 64 + (i % 4) * 64);

    // On a loaded machine the preparing thread can hold the module for every block the audio
    // thread meets; once it stops preparing, the audio thread finds the module free again.
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    // One processed block is enough to end the wait: with 2000 blocks and 1999 skipped the
    // condition is already false. The deadline turns an audio thread that never gets the module
    // into a failed expectation in place of a hang.
    while (blocks.load() <= skipped.load() && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::yield();

    // Both threads use locals of this test by reference, so they are stopped and joined before the
    // results are read and the locals go.
    stop.store (true);
    audio.join();
    control.join();

    EXPECT_FALSE (badSample.load());
    EXPECT_GE (blocks.load(), 2000);
    EXPECT_LT (skipped.load(), blocks.load()) << "most blocks found the module free";
}

//==============================================================================
TEST (DspInstance, AnObjectWithTwoNamedConstantsAndNoTypedFormsGetsTheIndexesAsIntegers)
{
    // A factory made directly, without the shared handler, and an instance without a processor:
    // neither is needed for the names and constants checked here.
    TestDspFactory::Ptr f (new TestDspFactory());
    auto instance = f->createModule ("two_parameters", {});

    EXPECT_EQ (instance->getObjectName().toString(), "DspModule");
    EXPECT_EQ (instance->getDebugName(), "DSP object");
    EXPECT_EQ (instance->getDebugValue(), "two_parameters");

    const auto first = instance->findConstant ("First");
    const auto second = instance->findConstant ("Second");
    ASSERT_GE (first, 0);
    ASSERT_GE (second, 0);
    EXPECT_TRUE (instance->getConstantValue (first).isInt());
    EXPECT_EQ ((int) instance->getConstantValue (first), 0);
    EXPECT_EQ ((int) instance->getConstantValue (second), 1);
    // The count is the class's own numConstants, not the two this module names, so it does not
    // tell how many constants a module defines.
    EXPECT_EQ (instance->getNumConstants(), DspInstance::numConstants);

    // The string parameter defaults: no text, and writes change nothing.
    TwoParameterObject o;
    // An odd start value shows that the default leaves the length untouched, so a caller must look
    // at the returned pointer and not at the length.
    size_t length = 99;
    EXPECT_EQ (o.getStringParameter (0, length), nullptr);
    EXPECT_EQ (length, 99u);
    o.setStringParameter (0, "text", 4);
    EXPECT_EQ (o.getStringParameter (0, length), nullptr);
    EXPECT_EQ (instance->getStringParameter (0), "");

    // The other typed forms answer nothing.
    float number = 0.0f;
    float* data = nullptr;
    int size = 0;
    char text[8] = {};
    size_t textSize = sizeof (text);
    // The overload follows from the types of the output arguments: a float, a float pointer with
    // an int size, or text with a size_t size. By default just the integer form answers, and that
    // for indexes below the parameter count.
    EXPECT_FALSE (o.getConstant (0, number));
    EXPECT_FALSE (o.getConstant (0, data, size));
    EXPECT_FALSE (o.getConstant (0, text, textSize));
    int value = -1;
    EXPECT_FALSE (o.getConstant (2, value)) << "past the parameters there is no integer form";
}

TEST (DspInstance, ParameterWritesOutsideTheCountOrNotFiniteNeverReachTheModule)
{
    TestDspFactory::Ptr f (new TestDspFactory());
    auto instance = f->createModule ("two_parameters", {});

    // 1.0e308 is finite as a double but far above the largest float, about 3.4e38, so converting
    // it would give infinity. The text and the empty var are refused for their type, even though
    // the text reads as a number.
    const juce::var bad[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), 1.0e308, juce::var ("0.5"), juce::var() };

    for (const auto& v : bad)
        instance->setParameter (0, v);

    // 2 is the first index past the two parameters; -1 and 1073741824 cover both far sides.
    for (int index : { 2, 3, -1, 1 << 30 })
        instance->setParameter (index, 0.5);

    // 0.25 and 0.75 are the values the module starts with, so any bad write that got through would
    // show.
    EXPECT_FLOAT_EQ (instance->getParameter (0), 0.25f);
    EXPECT_FLOAT_EQ (instance->getParameter (1), 0.75f);
    EXPECT_EQ (instance->getParameter (2), 0.0f) << "reads past the count give 0";

    instance->setParameter (1, 0.5);
    // A bool counts as a number, here 1. These two writes also show that the instance does accept
    // good values, so the refusals above were due to the values and indexes.
    instance->setParameter (0, true);
    EXPECT_FLOAT_EQ (instance->getParameter (1), 0.5f);
    EXPECT_FLOAT_EQ (instance->getParameter (0), 1.0f);
}

TEST (DspInstance, PreparationAllocatesItsChannelBlockOnlyWhenTheLayoutChanges)
{
    TestDspFactory::Ptr f (new TestDspFactory());
    auto instance = f->createModule ("two_parameters", {});

    // Each pair has one bad half: a rate that is zero, negative, not a number or too large, or a
    // block size that is zero, negative or one above maxBlockSize. A refused preparation leaves no
    // channel memory behind.
    for (auto [rate, block] : { std::pair { 0.0, 512 }, std::pair { 48000.0, 0 }, std::pair { -1.0, 512 },
                                std::pair { std::numeric_limits<double>::quiet_NaN(), 512 }, std::pair { 48000.0, -4 },
                                std::pair { 48000.0, DspInstance::maxBlockSize + 1 }, std::pair { 1.0e308, 512 } })
    {
        instance->prepareToPlay (rate, block);
        EXPECT_FALSE (instance->isPrepared()) << rate << " " << block;
        EXPECT_EQ (instance->getChannelBlockBytes(), 0u);
    }

    // Slot 0 is the first preparation, slot 1 the same layout again, slot 2 another block size.
    int allocations[3] = {};

    for (int i = 0; i < 2; ++i)
    {
        const test::ScopedAllocationCounter counter;
        instance->prepareToPlay (48000.0, 512);
        allocations[i] = counter.getNumAllocations();
    }

    EXPECT_EQ (allocations[0], 1) << "the channel block";
    EXPECT_EQ (allocations[1], 0) << "the same layout again";
    EXPECT_TRUE (instance->isPrepared());

    {
        const test::ScopedAllocationCounter counter;
        // 510 is rounded up to the same room of 512 samples, yet the changed block size still
        // costs a new allocation.
        instance->prepareToPlay (48000.0, 510);
        allocations[2] = counter.getNumAllocations();
    }

    EXPECT_EQ (allocations[2], 1);
    EXPECT_EQ (instance->getPreparedBlockSize(), 510);
    EXPECT_EQ (instance->getNumPreparedChannels(), 2);
    // Two channels of 512 floats at 4 bytes are 512 * 8 = 4096 bytes; with the 64 extra bytes,
    // which include the pointer list, the block has 4160.
    EXPECT_EQ (instance->getChannelBlockBytes(), (size_t) (512 * 8 + 64)) << "room for 512 samples per channel";

    auto* const* pointers = instance->getChannelPointers();
    // The pointer list sits at the start of the same block. Two channels and the closing null make
    // three pointers, 24 bytes on a 64-bit build, and the first channel starts at the next
    // multiple of 32.
    EXPECT_EQ (reinterpret_cast<const char*> (pointers[0]) - reinterpret_cast<const char*> (pointers), 32);
    // Channels lie 512 floats apart, by the rounded size and not by the 510 that were asked for.
    EXPECT_EQ (pointers[1] - pointers[0], 512);
    EXPECT_EQ (pointers[2], nullptr);

    // Unloading destroys the module once; a second unload does nothing.
    const auto destroyed = TwoParameterObject::numDestroyed.load();
    instance->unload();
    instance->unload();
    // The counter is static and shared with other tests, so the difference is checked and not the
    // total.
    EXPECT_EQ (TwoParameterObject::numDestroyed.load(), destroyed + 1);
    EXPECT_FALSE (instance->isPrepared());
    EXPECT_EQ (instance->getNumParameters(), 0);
    // After the unload a block is refused before the null channel list is looked at.
    EXPECT_FALSE (instance->processChannels (nullptr, 0, 0));
}

TEST (DspInstance, ABufferConstantOfATableIsTheModulesTableInPlace)
{
    LibrariesProcessor p;
    TestDspFactory::Ptr f (new TestDspFactory());
    auto instance = f->createModule ("table", {}, &p);
    EXPECT_EQ (instance->getConstantValue (instance->findConstant ("Name")).toString(), "a table");

    instance->prepareToPlay (48000.0, 8);
    // This plain pointer is used across the next preparation and the unload. That works because
    // the instance keeps one VariantBuffer for the constant and changes where it points and how
    // long it is.
    auto* table = VariantBuffer::fromVar (instance->getConstantValue (instance->findConstant ("Table")));
    ASSERT_NE (table, nullptr);
    EXPECT_EQ (table->size, 8);

    // A script writes the table through the constant, and the module's processing uses it.
    auto base = p.registerExtraObjects;
    // The former hook is copied and called first, so what it registers stays available; calling it
    // through the member would call this new function again. The captured instance stays
    // referenced for as long as p holds the hook.
    p.registerExtraObjects = [base, instance] (QuorJavascriptEngine& e)
    {
        base (e);
        e.registerNativeObject ("t", juce::var (instance.get()));
    };

    // The hook has to be in place before this compile, because t reaches the engine through it;
    // the empty script adds nothing else.
    ASSERT_TRUE (p.compile ("").wasOk());
    // Just index 3 of the table is written, so 0.5 at b[3] and 0 at b[2] show that the module read
    // the very element the script set.
    ASSERT_TRUE (p.execute ("t.Table[3] = 0.5; var b = Buffer.create(8); t.processBlock(b);").wasOk());
    EXPECT_FLOAT_EQ ((float) p.eval ("b[3]"), 0.5f);
    EXPECT_FLOAT_EQ ((float) p.eval ("b[2]"), 0.0f);

    // A new block size gives the module a new table; the constant follows it.
    instance->prepareToPlay (48000.0, 32);
    EXPECT_EQ (table->size, 32);
    // Index 31 exists only after the change from 8 to 32 samples, so the value coming back in
    // c[31] proves that the constant refers to the new table.
    table->setSample (31, 0.25f);
    ASSERT_TRUE (p.execute ("var c = Buffer.create(32); t.processBlock(c);").wasOk());
    EXPECT_FLOAT_EQ ((float) p.eval ("c[31]"), 0.25f);

    // After the unload the constant points at nothing (never at freed memory).
    instance->unload();
    EXPECT_EQ (table->size, 0);
}

TEST (DspInstance, TheAudioThreadSkipsABlockWhileAnotherThreadHoldsTheModule)
{
    LibrariesProcessor p;
    TestDspFactory::Ptr f (new TestDspFactory());
    auto instance = f->createModule ("gated", {}, &p);
    // Prepared once before the hold is switched on; afterwards this call would stop at the gate
    // itself.
    instance->prepareToPlay (48000.0, 16);

    // The gate is made of statics, so both events are reset and the hold is set before the
    // preparing thread starts; a signal left from earlier would let it pass.
    GatedObject::holdPrepare.store (true);
    GatedObject::enteredPrepare.reset();
    GatedObject::gate.reset();
    std::thread preparing ([&] { instance->prepareToPlay (44100.0, 16); });
    // Returns once the other thread is inside the module's preparation and so holds the module.
    // Without this wait the audio thread could get there first and find it free.
    ASSERT_TRUE (GatedObject::enteredPrepare.wait (10000));

    std::vector<float> samples (16, 1.0f);
    bool processed = true;
    float parameter = -1.0f;

    std::thread audio ([&]
    {
        p.audioThreadId.store (juce::Thread::getCurrentThreadId());
        float* ch[1] = { samples.data() };
        processed = instance->processChannels (ch, 1, 16);
        // A write that finds the module held is dropped, not kept for later: the last check finds
        // parameter 0 at 1 and not at 3.
        instance->setParameter (0, 3.0);
        parameter = instance->getParameter (0);
        instance->prepareToPlay (48000.0, 64); // refused at once on the audio thread
    });

    audio.join(); // returns although the module lock is taken
    EXPECT_FALSE (processed);
    // A skipped block leaves the caller's samples as they were, neither cleared nor partly
    // processed.
    EXPECT_EQ (samples, std::vector<float> (16, 1.0f));
    EXPECT_EQ (parameter, 0.0f);

    // The hold is cleared before the gate opens, so a later preparation does not stop there.
    GatedObject::holdPrepare.store (false);
    GatedObject::gate.signal();
    preparing.join();
    EXPECT_EQ (instance->getPreparedBlockSize(), 16) << "the audio thread's prepare was refused";

    // A new thread with an id of its own, so it has to register as the audio thread again.
    std::thread audioAgain ([&]
    {
        p.audioThreadId.store (juce::Thread::getCurrentThreadId());
        float* ch[1] = { samples.data() };
        processed = instance->processChannels (ch, 1, 16);
        parameter = instance->getParameter (0);
    });

    audioAgain.join();
    EXPECT_TRUE (processed);
    // Each 1 became 2, so the module ran over these samples once; the skipped call left no trace
    // in them.
    EXPECT_EQ (samples, std::vector<float> (16, 2.0f));
    EXPECT_EQ (parameter, 1.0f) << "the skipped write never reached the module";

    // The refusal was put in a queue on the audio thread, so it must be drained here before the
    // console lines can show it.
    p.getSoftErrorQueue().drain();
    EXPECT_TRUE (p.saw ("prepareToPlay: DSP modules are not prepared on the audio thread")) << p.softErrors.joinIntoString ("\n");
}

//==============================================================================
struct LibraryFolder
{
    // A library name is looked up as a file with _x64.so added, so "testdsp" means testdsp_x64.so.
    // The same library is copied under two names to get two files with equal content, and the text
    // file and the directory carry the ending so that the lookup finds them and the loader has to
    // refuse them.
    LibraryFolder()
    {
        EXPECT_TRUE (juce::File (QUOR_TEST_DSP_LIBRARY_TESTDSP).copyFileTo (folder.getChildFile ("testdsp_x64.so")));
        EXPECT_TRUE (juce::File (QUOR_TEST_DSP_LIBRARY_TESTDSP).copyFileTo (folder.getChildFile ("second_x64.so")));
        EXPECT_TRUE (juce::File (QUOR_TEST_DSP_LIBRARY_OLDDSP).copyFileTo (folder.getChildFile ("olddsp_x64.so")));
        EXPECT_TRUE (folder.getChildFile ("text_x64.so").replaceWithText ("not a shared object"));
        EXPECT_TRUE (folder.getChildFile ("folder_x64.so").createDirectory().wasOk());
    }

    ~LibraryFolder() { folder.deleteRecursively(); }

    juce::File folder = test::createUniqueTemporaryFolder ("dsplibraries");
};

TEST (DspLibraries, ALoadedLibraryMakesItsModulesWithTheScriptsArguments)
{
    // Declared first and therefore destroyed last, so the folder is deleted after the loaders and
    // the processor are gone.
    LibraryFolder libraries;
    LibrariesProcessor p;
    // Taken once p exists, so factories that p itself keeps alive are part of the count.
    const auto before = DspFactory::getNumLiveFactories();

    DspFactory::LibraryLoader::Ptr loader (new DspFactory::LibraryLoader (&p, "testdsp", libraries.folder));
    ASSERT_NE (loader->getFactory(), nullptr);
    EXPECT_EQ (loader->getFactory()->getId().toString(), "testdsp");
    EXPECT_EQ (toStrings (loader->list()), juce::StringArray ({ "lib_gain", "lib_offset" }));
    EXPECT_TRUE (loader->hasMethod ("load"));

    // The second argument reaches the module as text, and this module makes it its starting gain.
    auto gain = loader->load ("lib_gain", "2.5");
    auto* instance = dynamic_cast<DspInstance*> (gain.getObject());
    ASSERT_NE (instance, nullptr);
    EXPECT_FLOAT_EQ (instance->getParameter ((int) instance->getConstantValue (instance->findConstant ("Gain"))), 2.5f);

    instance->prepareToPlay (48000.0, 4);
    std::vector<float> samples { 1.0f, -2.0f, 0.5f, 0.0f };
    float* ch[1] = { samples.data() };
    EXPECT_TRUE (instance->processChannels (ch, 1, 4));
    // Each sample times 2.5: -2 becomes -5 and 0.5 becomes 1.25.
    EXPECT_EQ (samples, std::vector<float> ({ 2.5f, -5.0f, 1.25f, 0.0f }));

    // Loaded once per file: a second loader shares the factory; another file is another
    // factory with its own name.
    DspFactory::LibraryLoader::Ptr again (new DspFactory::LibraryLoader (&p, "testdsp", libraries.folder));
    DspFactory::LibraryLoader::Ptr second (new DspFactory::LibraryLoader (&p, "second", libraries.folder));
    EXPECT_EQ (again->getFactory(), loader->getFactory());
    ASSERT_NE (second->getFactory(), nullptr);
    // The two files are byte for byte the same, so the id cannot come from the library's content.
    EXPECT_NE (second->getFactory()->getId(), loader->getFactory()->getId());

    p.softErrors.clear();
    // An empty var is accepted as "no arguments", so the complaint is about the unknown name
    // alone.
    EXPECT_TRUE (loader->load ("nope", juce::var()).isUndefined());
    EXPECT_TRUE (p.saw ("Libraries.load: nope wasn't found.")) << p.softErrors.joinIntoString ("\n");

    // The instance goes first, as it keeps the library's factory alive. The plain pointer taken
    // from this var must not be used from here on.
    gain = juce::var();
    loader = again = second = nullptr;
    EXPECT_EQ (DspFactory::getNumLiveFactories(), before) << "the last module and holder gone, the libraries close";
}

TEST (DspLibraries, MissingOrUnusableLibrariesGiveALoaderWithoutFunctionsAndAReason)
{
    LibraryFolder libraries;
    LibrariesProcessor p;

    // The second text is a part of the expected message. The last two names are turned down as
    // names, whatever the folder contains, so a loader cannot be led out of its folder by "..".
    const std::pair<juce::String, juce::String> rows[] = {
        { "absent", "wasn't found." },
        { "text", "text_x64.so is not a loadable library" },
        { "folder", "folder_x64.so is not a regular file" },
        { "olddsp", "olddsp_x64.so was built for DSP library interface 999, this build has 1" },
        { "../testdsp", "\"../testdsp\" is not a DSP library name" },
        { ".hidden", "is not a DSP library name" },
    };

    for (const auto& [name, reason] : rows)
    {
        SCOPED_TRACE (name);
        p.softErrors.clear();
        DspFactory::LibraryLoader::Ptr loader (new DspFactory::LibraryLoader (&p, name, libraries.folder));
        // The loader object still exists after a failure, but with no factory behind it, it offers
        // neither function. A script sees a missing method, and the reason stands in the one
        // console line.
        EXPECT_EQ (loader->getFactory(), nullptr);
        EXPECT_FALSE (loader->hasMethod ("load"));
        EXPECT_FALSE (loader->hasMethod ("list"));
        EXPECT_EQ (p.softErrors.size(), 1);
        EXPECT_TRUE (p.saw ("Libraries: ")) << p.softErrors.joinIntoString ("\n");
        EXPECT_TRUE (p.saw (reason)) << p.softErrors.joinIntoString ("\n");
    }

    // The project's own folder: "Binaries" below the product data folder.
    {
        MainController mc;
        EXPECT_EQ (mc.getFrontendHandler().getSubDirectory (FileHandlerBase::Binaries).getFileName(), "Binaries");
    }
}

} // namespace quor::dsp_test
