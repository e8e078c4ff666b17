/*
 * Checks how scripts reach the tables, slider packs, audio files and ring buffers that modules
 * own, and how module states and MIDI lists travel as text. A test builds a small module tree,
 * compiles const references into its script processor, runs further script against them and reads
 * the results back through the shared Out object. The C++ side then compares those results with
 * the module's own data, which shows that a reference works on the real object and not on a copy.
 * Exported texts are also read by Python or Node, so that an encoder and decoder sharing one
 * mistake can't agree with each other. Those tests, and the one that needs sox for a sound file,
 * skip when the program is not there.
 */
#include "ModuleReferenceTestTree.h"

#include "core/main_controller/ScopedTypeLock.h"

#include "quor_test/ExternalProgram.h"
#include "scripting/api_objects/ProcessorStateText.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <memory>
#include "scripting/api_objects/MidiList.h"
#include "scripting/api_objects/ScriptComplexData.h"
#include "scripting/api_objects/ScriptRingBuffer.h"
#include "tools/complex_data/SimpleRingBuffer.h"
#include "scripting/api_objects/ScriptModuleReferenceBase.h"

namespace quor::module_ref_test
{
namespace
{

using script_test::describe;

/** Decoders an outside reader of the texts would write: JUCE's Base64 form ("<size>." and
    six bits per character, least significant first), zlib, and JUCE's binary value tree. */
const char* pythonDecoders = R"PY(
import struct, sys, zlib
A = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
def juce_b64(t):
    n, body = t.split('.', 1)
    n = int(n)
    v = 0
    for i, c in enumerate(body):
        v |= A.index(c) << (6 * i)
    return (v & ((1 << (8 * n)) - 1)).to_bytes(n, 'little')
class R:
    def __init__(self, b): self.b, self.p = b, 0
    def byte(self):
        self.p += 1
        return self.b[self.p - 1]
    def cint(self):
        h = self.byte(); n = h & 0x7f
        v = int.from_bytes(self.b[self.p:self.p + n], 'little'); self.p += n
        return -v if h & 0x80 else v
    def string(self):
        e = self.b.index(0, self.p); s = self.b[self.p:e].decode('utf-8'); self.p = e + 1
        return s
    def var(self):
        n = self.cint()
        if n == 0: return None
        m = self.byte(); body = self.b[self.p:self.p + n - 1]; self.p += n - 1
        if m == 1: return struct.unpack('<i', body)[0]
        if m in (2, 3): return m == 2
        if m == 4: return struct.unpack('<d', body)[0]
        if m == 5: return body[:-1].decode('utf-8')
        if m == 6: return struct.unpack('<q', body)[0]
        return None
    def tree(self):
        t = {'type': self.string(), 'props': {}, 'children': []}
        for _ in range(self.cint()):
            k = self.string(); t['props'][k] = self.var()
        for _ in range(self.cint()):
            t['children'].append(self.tree())
        return t
)PY";

// An empty result means that python3 is missing, and callers skip on it, so a program passed here
// has to print something. A failing program gives a text starting with "error: " instead, which
// makes the caller's comparison fail and show the output.
juce::String runPython (const juce::String& program)
{
    if (! test::isProgramAvailable ({ "python3", "--version" }))
        return {};

    juce::String output;
    const int code = test::runProgram ({ "python3", "-c", juce::String (pythonDecoders) + program }, &output);
    return code == 0 ? output.trim() : "error: " + output;
}

TEST (ComplexDataReferences, TablePointsExportAsLittleEndianFloatTriples)
{
    ModuleTreeFixture f;
    f.compile (R"(
        const var tp = Synth.getTableProcessor("Data");
        const var t = tp.getTable(0);
        const var viaEngine = Engine.getComplexDataReference("Table", "Data", 1);
        const var missing = tp.getTable(5);
    )");

    // An empty result from run means the script got to its end, so calls on the missing table and
    // on index 7 must not stop it. The steps build on each other: each Out value is a snapshot
    // taken before the next change to the same table.
    ASSERT_EQ (f.run (R"(
        Out.fresh = tp.exportAsBase64(0);
        tp.addTablePoint(0, 0.5, 0.25);
        Out.three = tp.exportAsBase64(0);
        Out.points = t.getTablePointsAsArray();
        Out.missingExport = tp.exportAsBase64(7);
        Out.missingPoints = missing.getTablePointsAsArray();
        t.setTablePointsFromArray([[0.3, 0, 0.5], 5, [0.6, 2, -1]]);
        Out.fromArray = t.getTablePointsAsArray();
        t.setTablePointsFromArray([[0.2, 0.5, 0.5]]);
        Out.afterSingle = t.getTablePointsAsArray();
        viaEngine.addTablePoint(0.5, 0.5);
        Out.below = t.getTableValueNormalised(-4);
        Out.top = t.getTableValueNormalised(1.0);
    )"), "");

    EXPECT_EQ (f.out ("fresh").toString(), "");
    const auto three = f.out ("three").toString();
    EXPECT_TRUE (three.startsWith ("36."));
    // Three points of three 4-byte floats are 36 bytes, or 288 bits. At six bits a character that
    // makes 48, after the three characters of the "36." prefix.
    EXPECT_EQ (three.length(), 3 + 48);
    EXPECT_EQ (f.out ("missingExport").toString(), "");
    EXPECT_EQ (juce::JSON::toString (f.out ("missingPoints"), true), "[]");

    const auto decoded = runPython ("print(' '.join('%g' % v for v in struct.unpack('<fffffffff', juce_b64('" + three + "'))))");

    // GTEST_SKIP returns from the test, so the checks that need no Python and stand above have
    // already run, while those below run only with python3 present.
    if (decoded.isEmpty())
        GTEST_SKIP() << "no python3";

    // In point order (the lookup refill sorts the appended point between the ends).
    EXPECT_EQ (decoded, "0 0 0.5 0.5 0.25 0.5 1 1 0.5");

    // The entry 5 is no point and is dropped. The end points are pinned to x = 0 and x = 1,
    // whatever x they came with, and the other values are clamped to 0 ... 1: y = 2 becomes 1 and
    // the curve -1 becomes 0.
    EXPECT_EQ (juce::JSON::toString (f.out ("fromArray"), true), "[[0.0, 0.0, 0.5], [1.0, 1.0, 0.0]]");
    EXPECT_EQ (juce::JSON::toString (f.out ("afterSingle"), true), "[[0.0, 0.0, 0.5], [1.0, 1.0, 0.0]]") << "one point is refused";
    // The two end points plus the one added through Engine.getComplexDataReference, which
    // therefore reached the module's second table.
    EXPECT_EQ (f.data->getTable (1)->getGraphPoints().size(), 3);
    // Positions are clamped before the lookup: -4 reads the first entry, and 1.0 reads entry 511.
    EXPECT_FLOAT_EQ ((float) (double) f.out ("below"), f.data->getTable (0)->getReadPointer()[0]);
    EXPECT_FLOAT_EQ ((float) (double) f.out ("top"), f.data->getTable (0)->getReadPointer()[511]);
}

TEST (ComplexDataReferences, SliderPacksAndLinks)
{
    ModuleTreeFixture f;
    f.data->getSliderPack (0)->setNumSliders (4);

    // Starts from a value that the script never writes, so that the sliders a short array leaves
    // alone can be told from those it sets.
    for (int i = 0; i < 4; ++i)
        f.data->getSliderPack (0)->setValue (i, 0.9f, juce::dontSendNotification);

    f.compile (R"(
        const var sp = Synth.getSliderPackProcessor("Data").getSliderPack(0);
        const var t0 = Synth.getTableProcessor("Data").getTable(0);
        const var t1 = Synth.getTableProcessor("Data").getTable(1);
        const var tm = Synth.getModulator("TableMod").asTableProcessor().getTable(0);
    )");

    // Has to exist before the script runs, as the errors checked below are read from the log and
    // not from the result of run.
    script_test::LogCapture log;
    ASSERT_EQ (f.run (R"(
        sp.setAllValues([0.1, 0.2]);
        Out.values = [sp.getValue(0), sp.getValue(1), sp.getValue(2), sp.getValue(3)];
        sp[3] = 0.5;
        Out.subscript = sp[3];
        Out.outside = sp.getValue(-1);
        sp.setUsePreallocatedLength(64);
        sp.setNumSliders(8);
        Out.grown = sp.getNumSliders();
        const var view = sp.getDataAsBuffer();
        sp.setNumSliders(2);
        Out.viewLength = view.length;
        sp.linkTo(5);
    )"), "");

    // Two values for four sliders change the first two only. The long decimals are floats widened
    // to double: 0.1f prints as 0.10000000149011612.
    EXPECT_EQ (juce::JSON::toString (f.out ("values"), true), "[0.10000000149011612, 0.20000000298023224, 0.8999999761581421, 0.8999999761581421]");
    EXPECT_DOUBLE_EQ ((double) f.out ("subscript"), 0.5);
    // An index outside the pack reads the default value and raises no error.
    EXPECT_DOUBLE_EQ ((double) f.out ("outside"), (double) f.data->getSliderPack (0)->getDefaultValue());
    EXPECT_EQ (f.out ("grown"), juce::var (8));
    // linkTo(5) reports its error to the log while run still returns an empty text, so the result
    // of run alone would not show it.
    EXPECT_EQ (log.lastScriptError(), "Not a data object");

    // A table is a data object but of another kind than a slider pack, which gives a different
    // error from the plain number above.
    ASSERT_EQ (f.run ("sp.linkTo(t0);"), "");
    EXPECT_EQ (log.lastScriptError(), "Type mismatch");

    // Linking the modulator's table to the effect's: both slots share one table.
    ASSERT_EQ (f.run ("tm.linkTo(t1); tm.addTablePoint(0.5, 0.75);"), "");
    // Compares addresses, not contents: two tables with equal points would not do. The point is
    // added through the modulator after linking, so the effect's table having three points shows
    // the sharing as well.
    EXPECT_EQ (f.tableMod->getTable (0), f.data->getTable (1));
    EXPECT_EQ (f.data->getTable (1)->getGraphPoints().size(), 3);
}

TEST (ComplexDataReferences, RegisteredDataLivesInTheScriptProcessorAndOthersReachIt)
{
    ModuleTreeFixture f;
    // The variables t and again ask for the same index on purpose; the points added through one
    // are later counted through the other.
    auto* refs = f.compile (R"(
        const var t = Engine.createAndRegisterTableData(1);
        const var sp = Engine.createAndRegisterSliderPackData(0);
        const var again = Engine.createAndRegisterTableData(1);
    )");
    ASSERT_NE (refs, nullptr);

    ASSERT_EQ (f.run (R"(
        t.addTablePoint(0.5, 0.75);
        sp.setNumSliders(3);
        sp.setValue(2, 0.25);
        Out.againPoints = again.getTablePointsAsArray().length;
        const var viaEngine = Engine.getComplexDataReference("Table", "Refs", 1);
        Out.viaEnginePoints = viaEngine.getTablePointsAsArray().length;
        Out.sliders = Engine.getComplexDataReference("SliderPack", "Refs", 0).getNumSliders();
    )"), "");

    // The objects are the processor's own, created at their index on first request.
    auto* holder = dynamic_cast<sigex::ExternalDataHolder*> (refs);
    // An assertion that ends the test, since the lines below dereference the holder.
    ASSERT_NE (holder, nullptr);
    ASSERT_NE (holder->getTable (1), nullptr);
    EXPECT_EQ (holder->getTable (1)->getGraphPoints().size(), 3);
    ASSERT_NE (holder->getSliderPack (0), nullptr);
    EXPECT_EQ (holder->getSliderPack (0)->getNumSliders(), 3);
    EXPECT_FLOAT_EQ (holder->getSliderPack (0)->getValue (2), 0.25f);

    EXPECT_EQ (f.out ("againPoints"), juce::var (3)) << "a second request for the index gives the same table";
    EXPECT_EQ (f.out ("viaEnginePoints"), juce::var (3)) << "other references to the processor's data see it";
    EXPECT_EQ (f.out ("sliders"), juce::var (3));

    // An index past the holder's bound makes nothing.
    script_test::LogCapture log;
    ASSERT_EQ (f.run ("const var far = Engine.createAndRegisterTableData(100000); far.addTablePoint(0.5, 0.5);"), "");
    // Asking for index 1 alone left two tables, for slots 0 and 1. The far index must not raise
    // that count, and using the reference it gave raises no script error.
    EXPECT_EQ (holder->getNumDataObjects ((int) sigex::ExternalData::DataType::Table), 2);
}

TEST (ComplexDataReferences, RegisteredRingBuffersAreTheProcessorsOwnDisplayBuffersOnePerIndex)
{
    ModuleTreeFixture f;
    auto* refs = f.compile (R"(
        const var a = Engine.createAndRegisterRingBuffer(0);
        const var b = Engine.createAndRegisterRingBuffer(1);
        const var again = Engine.createAndRegisterRingBuffer(0);
    )");
    ASSERT_NE (refs, nullptr);

    auto* holder = dynamic_cast<sigex::ExternalDataHolder*> (refs);
    ASSERT_NE (holder, nullptr);
    auto* first = holder->getDisplayBuffer (0);
    auto* second = holder->getDisplayBuffer (1);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_NE (first, second);

    // Gets the C++ buffer behind a script variable by passing the reference out through the Out
    // object. The result is nullptr if the script fails, if the object is no ring buffer
    // reference, or if the reference has no buffer, which is what the last check of this test
    // expects.
    auto bufferOf = [&f] (const juce::String& name) -> SimpleRingBuffer* {
        if (f.run ("Out.reference = " + name + ";").isNotEmpty())
            return nullptr;

        auto* rb = dynamic_cast<ScriptingObjects::ScriptRingBuffer*> (f.out ("reference").getObject());
        return rb != nullptr ? rb->getRingBuffer() : nullptr;
    };

    EXPECT_EQ (bufferOf ("a"), first);
    EXPECT_EQ (bufferOf ("again"), first) << "a second request for the index gives the same buffer";
    EXPECT_EQ (bufferOf ("b"), second);

    // What the script sets reaches only its own buffer, and what the processor's displays
    // write there the script reads.
    ASSERT_EQ (f.run ("a.setRingBufferProperties({ \"BufferLength\": 1024 }); b.setRingBufferProperties({ \"BufferLength\": 2048 });"), "");
    // Two different lengths, so that a write landing in the wrong buffer would show on either
    // side.
    EXPECT_EQ (first->getReadBuffer().getNumSamples(), 1024);
    EXPECT_EQ (second->getReadBuffer().getNumSamples(), 2048);
    ASSERT_EQ (f.run ("Out.lengthA = a.getReadBuffer().length; Out.lengthB = b.getReadBuffer().length;"), "");
    EXPECT_EQ (f.out ("lengthA"), juce::var (1024));
    EXPECT_EQ (f.out ("lengthB"), juce::var (2048));

    // An index past the holder's bound makes nothing, and the reference refers to nothing.
    ASSERT_EQ (f.run ("const var far = Engine.createAndRegisterRingBuffer(100000); far.setActive(true);"), "");
    // Still the two buffers registered at compile time, for indexes 0 and 1.
    EXPECT_EQ (holder->getNumDataObjects ((int) sigex::ExternalData::DataType::DisplayBuffer), 2);
    EXPECT_EQ (bufferOf ("far"), nullptr);
}

TEST (ComplexDataReferences, CallbacksRunOnTheScriptingThread)
{
    ModuleTreeFixture f;
    // The second setContentCallback gets a number, not a function. The callback is still expected
    // to run further down, so a bad argument must leave the one set before in place.
    f.compile (R"(
        const var t = Synth.getTableProcessor("Data").getTable(0);
        t.setContentCallback(function(index) { Out.thread = Threads.getCurrentThread(); Out.index = index; });
        t.setContentCallback(5);
    )");

    // With the audio running, script jobs queue for the scripting thread.
    f.base.renderEngineBlocks (2);
    // Stores the scripting thread's constant next to what the callback will report, so the test
    // compares two script values and needs no number of its own.
    ASSERT_EQ (f.run ("t.addTablePoint(0.5, 0.5); Out.scripting = Threads.Scripting;"), "");

    // The callback writes the object on the scripting thread, under the script lock: the
    // test reads it under that lock too.
    auto lockedOut = [&] (const char* name)
    {
        // Held for a single read only. Keeping the lock across the whole wait would shut out the
        // scripting thread, which needs it to run the callback, and the wait would time out.
        const LockHelpers::ScopedTypeLock sl (f.base.mc, LockHelpers::ScriptLock);
        return f.out (name);
    };

    // The callback arrives some time after run has returned, so the test polls for up to ten
    // seconds. A property that is not written yet reads as void.
    ASSERT_TRUE (test::pumpUntil ([&] { return ! lockedOut ("thread").isVoid(); }, 10000));
    EXPECT_EQ (lockedOut ("thread"), lockedOut ("scripting"));
}

TEST (ComplexDataReferences, AudioSampleRangesAndLoading)
{
    const auto folder = test::createUniqueTemporaryFolder ("modrefs");
    // A shared_ptr made with a deleter calls it even for a null pointer, so this deletes the
    // folder on every way out, the skip below included. It is declared before the fixture and so
    // destroyed after it, when the modules that loaded the file are gone.
    std::shared_ptr<void> removeFolder (nullptr, [folder] (void*) { folder.deleteRecursively(); });
    const auto wav = folder.getChildFile ("second.wav");

    // Makes one second of a mono sine at 44100 Hz, which is where the 44100 samples and the single
    // channel expected below come from.
    if (test::runProgram ({ "sox", "-n", "-r", "44100", "-c", "1", "-b", "16", wav.getFullPathName(), "synth", "1", "sine", "440" }) != 0)
        GTEST_SKIP() << "no sox";

    ModuleTreeFixture f;
    // Handing the path over as a property spares escaping it inside the script text.
    f.base.out->setProperty ("path", wav.getFullPathName());
    f.compile (R"(
        const var asp = Synth.getAudioSampleProcessor("Player");
        const var af = asp.getAudioFile(0);
    )");

    ASSERT_EQ (f.run (R"(
        asp.setFile(Out.path);
        Out.length = asp.getSampleLength();
        asp.setSampleRange(100, 50);
        Out.r1 = [asp.getSampleStart(), asp.getSampleLength()];
        asp.setSampleRange(-10, 1000000);
        Out.r2 = [asp.getSampleStart(), asp.getSampleLength()];
        asp.setSampleRange(100, 200);
        asp.setFile(Out.path);
        Out.r3 = [asp.getSampleStart(), asp.getSampleLength()];
        Out.channels = af.getContent().length;
        Out.rate = af.getSampleRate();
        Out.name = asp.getFilename();
        asp.setFile("");
        Out.unloaded = [asp.getFilename(), asp.getSampleLength()];
    )"), "");

    EXPECT_EQ (f.out ("length"), juce::var (44100));
    // The arguments of setSampleRange are a start and an end, not a length. An end of 50 before
    // the start of 100 gives an empty range at 100.
    EXPECT_EQ (juce::JSON::toString (f.out ("r1"), true), "[100, 0]");
    // Both ends are clipped to the file: -10 becomes 0 and 1000000 becomes 44100.
    EXPECT_EQ (juce::JSON::toString (f.out ("r2"), true), "[0, 44100]");
    // The range 100 ... 200, set just before the second setFile, is still there with its length of
    // 100.
    EXPECT_EQ (juce::JSON::toString (f.out ("r3"), true), "[100, 100]") << "the same file again loads nothing";
    EXPECT_EQ (f.out ("channels"), juce::var (1));
    EXPECT_DOUBLE_EQ ((double) f.out ("rate"), 44100.0);
    EXPECT_TRUE (f.out ("name").toString().endsWith ("second.wav"));
    // An empty path unloads the file, so both the name and the length are reset.
    EXPECT_EQ (juce::JSON::toString (f.out ("unloaded"), true), "[\"\", 0]");
}

TEST (ComplexDataReferences, ExportedStateDecodesOutsideAndRestoresKeepTheId)
{
    ModuleTreeFixture f;
    f.compile (R"(const var gm = Synth.getModulator("GainMod");)");
    f.gainMod->setAttribute (0, 0.625f, dispatch::DispatchType::allQueues);

    ASSERT_EQ (f.run ("Out.state = gm.exportState();"), "");
    const auto state = f.out ("state").toString();
    // Undoes the layers from the outside in: Base64 to bytes, zlib to the binary form, and that to
    // a tree whose properties can be read by name.
    const auto decoded = runPython ("t = R(zlib.decompress(juce_b64('" + state + "'))).tree(); print(t['type'], t['props'].get('ID'), t['props'].get('Type'))");

    if (decoded.isEmpty())
        GTEST_SKIP() << "no python3";

    EXPECT_EQ (decoded, "Processor GainMod TestLFO");

    DepthModulator other (&f.base.mc, "Other", 0.0f, Modulation::GainMode);
    other.depth = 0.125f;
    // The state of a module with another id, written with the same function that scripts' states
    // are checked against below, so that a restore has a foreign id to ignore.
    f.base.out->setProperty ("otherState", ScriptingObjects::ScriptModuleReferenceBase::writeState (other.saveToValueTree()));

    // Three texts that must be refused without a script error: an empty one, one that is not
    // Base64, and one whose prefix claims 99999999 bytes for four characters. The attribute is
    // read before the valid state comes in, since that one may change it.
    ASSERT_EQ (f.run (R"(
        gm.restoreState("");
        gm.restoreState("%%% not base 64");
        gm.restoreState("99999999.AAAA");
        Out.kept = gm.getAttribute(0);
        gm.restoreState(Out.otherState);
        Out.id = gm.getId();
    )"), "");

    EXPECT_DOUBLE_EQ ((double) f.out ("kept"), 0.625);
    EXPECT_EQ (f.out ("id").toString(), "GainMod");
    EXPECT_EQ (f.gainMod->getId(), "GainMod");
}

TEST (ComplexDataReferences, ProcessorStatesTravelAsBase64AndARestoreKeepsTheTargetsId)
{
    ModuleTreeFixture f;
    f.compile ({});
    // 0.375 is exact in binary, so Python prints it without rounding and the result can be
    // compared as text.
    f.data->setAttribute (0, 0.375f, dispatch::DispatchType::allQueues);

    const auto state = exportProcessorAsBase64 (f.data, false);
    const auto decoded = runPython ("t = R(zlib.decompress(juce_b64('" + state + "'))).tree(); print(t['type'], t['props'].get('ID'), t['props'].get('Gain'))");

    if (decoded.isEmpty())
        GTEST_SKIP() << "no python3";

    EXPECT_EQ (decoded, "Processor Data 0.375");
    // The flag asks for the script content instead of the module state. A module that is no script
    // processor has none and gives an empty text, as a null processor does.
    EXPECT_EQ (exportProcessorAsBase64 (f.data, true), "") << "no script content";
    EXPECT_NE (exportProcessorAsBase64 (f.refs, true), "");
    EXPECT_EQ (exportProcessorAsBase64 (nullptr, false), "");

    // Another module's state: restored, and the target keeps its own id.
    test::TestGainFx other (&f.base.mc, "Other");
    other.setAttribute (0, 0.875f, dispatch::DispatchType::dontDispatch);
    // Unlike restoreState in a script, this returns a Result, so the refusals below can be checked
    // directly and not only by what stayed unchanged.
    EXPECT_TRUE (restoreProcessorFromBase64 (f.data, exportProcessorAsBase64 (&other, false), false).wasOk());
    EXPECT_FLOAT_EQ (f.data->getAttribute (0), 0.875f);
    EXPECT_EQ (f.data->getId(), "Data");

    for (const auto* bad : { "", "%%% not base 64", "99999999.AAAA" })
        EXPECT_TRUE (restoreProcessorFromBase64 (f.data, bad, false).failed()) << bad;

    EXPECT_FLOAT_EQ (f.data->getAttribute (0), 0.875f) << "a refused text changes nothing";
    // The text itself is valid, having been exported above, so the failure comes from asking for
    // script controls on a module that has none.
    EXPECT_EQ (restoreProcessorFromBase64 (f.data, state, true).getErrorMessage(), "restoreScriptControls can only be used on Script Processors");
}

TEST (ComplexDataReferences, MidiListBehaviourAndTextForm)
{
    script_test::ScriptFixture s;
    ScriptingObjects::MidiList list (nullptr);

    EXPECT_TRUE (list.isEmpty());
    // The value -1 marks an empty slot, and a new list has 128 of them. getValueAmount counts
    // them, yet getIndex(-1) still answers -1, its result for not found.
    EXPECT_EQ (list.getValueAmount (-1), 128);
    EXPECT_EQ (list.getIndex (-1), -1);

    // The number of set values counts slots, not writes: setting slot 60 twice gives 1, and
    // writing -1 there empties it again.
    list.setValue (60, 5);
    list.setValue (60, 7);
    EXPECT_EQ (list.getNumSetValues(), 1);
    list.setValue (60, -1);
    EXPECT_EQ (list.getNumSetValues(), 0);

    // Slots run from 0 to 127. Writes on either side are ignored, and a read outside gives -1, the
    // same as an empty slot.
    list.setValue (128, 1);
    list.setValue (-1, 1);
    EXPECT_EQ (list.getNumSetValues(), 0);
    EXPECT_EQ (list.getValue (128), -1);

    list.fill (3);
    EXPECT_EQ (list.getValueAmount (3), 128);
    EXPECT_EQ (list.getIndex (3), 0);
    list.clear();

    struct Case { int start, num; int first, last, count; };
    // A range past the end is cut: 120 with 20 fills 120 ... 127, eight slots. A negative start
    // moves to 0 and keeps its number, so -5 with 3 fills 0 ... 2. A number of 0 fills nothing,
    // and the search then gives -1.
    const Case cases[] = { { 10, 5, 10, 14, 5 }, { 120, 20, 120, 127, 8 }, { -5, 3, 0, 2, 3 }, { 127, 1, 127, 127, 1 }, { 50, 0, -1, -1, 0 } };

    for (const auto& c : cases)
    {
        list.clear();
        list.setRange (c.start, c.num, 1);
        EXPECT_EQ (list.getNumSetValues(), c.count) << c.start;
        EXPECT_EQ (list.getIndex (1), c.first) << c.start;

        if (c.last >= 0)
        {
            EXPECT_EQ (list.getValue (c.last), 1) << "the fill reaches slot " << c.last;
        }
    }

    // The text form against node's encoding of the same 32-bit integers.
    list.clear();
    // Sets the first slot, one in the middle and the last. The four bytes of 0x12345678 all
    // differ, so a wrong byte order would change the text.
    list.setValue (0, 60);
    list.setValue (64, -7);
    list.setValue (127, 0x12345678);
    const auto text = list.getBase64String();
    // 128 integers of four bytes are 512 bytes. Base64 turns each started group of three into four
    // characters: 171 groups make 684.
    EXPECT_EQ (text.length(), 684);

    juce::StringArray values;

    for (int i = 0; i < 128; ++i)
        values.add (juce::String (list.getValue (i)));

    juce::String nodeOutput;

    // The restore checks below are skipped along with the comparison when node is missing.
    if (! test::isProgramAvailable ({ "node", "--version" }))
        GTEST_SKIP() << "no node";

    ASSERT_EQ (test::runProgram ({ "node", "-e", "process.stdout.write(Buffer.from(new Int32Array([" + values.joinIntoString (",")
                                                     + "]).buffer).toString('base64'))" }, &nodeOutput), 0);
    EXPECT_EQ (text, nodeOutput.trim());

    ScriptingObjects::MidiList restored (nullptr);
    restored.restoreFromBase64String (text);
    EXPECT_EQ (restored.getNumSetValues(), 3);
    EXPECT_EQ (restored.getValue (64), -7);
    EXPECT_EQ (restored.getBase64String(), text);

    // Bad texts: read up to the first bad character, recounted; nothing else changes.
    restored.restoreFromBase64String ("");
    EXPECT_EQ (restored.getNumSetValues(), 3);
    // Six characters carry 36 bits, which is four whole bytes with four bits left over. Slot 0
    // goes from 60 to 0, and as 0 is a set value the count stays at 3.
    restored.restoreFromBase64String ("AAAAAA!!" + juce::String::repeatedString ("A", 2000));
    EXPECT_EQ (restored.getValue (0), 0) << "the four bytes before the bad character are written";
    EXPECT_EQ (restored.getValue (64), -7);
    EXPECT_EQ (restored.getNumSetValues(), 3);
    // The text decodes to 75000 zero bytes, of which the first 512 fill the list. Zero is not the
    // empty mark, so all 128 slots count as set.
    restored.restoreFromBase64String (juce::String::repeatedString ("A", 100000));
    EXPECT_EQ (restored.getNumSetValues(), 128) << "512 bytes at most are taken";
    EXPECT_EQ (restored.getValueAmount (0), 128);
}

} // namespace
} // namespace quor::module_ref_test
