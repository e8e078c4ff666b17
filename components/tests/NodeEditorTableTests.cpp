// The editors of the bipolar, logic, smoother, crossfader, MIDI and xy nodes: the table that
// gives each node kind its editor and size, their pictures against a numpy model, the display
// data they poll while an audio thread writes it, and bad sizes and values.
#include "NodeGraphTestNetwork.h"

#include "components/node_editors/CurveVisualisers.h"
#include "components/node_editors/FaderEditor.h"
#include "components/node_editors/SpecNodeComponent.h"
#include "components/node_editors/TimingDisplays.h"
#include "components/node_editors/LogicEditors.h"
#include "components/node_editors/MidiLogicEditor.h"
#include "components/node_editors/EditorAttachmentTable.h"
#include "components/node_editors/NodeEditorTable.h"
#include "components/node_editors/ValueEditors.h"
#include "components/node_editors/XYPadEditor.h"
#include "components/node_graph/ContainerComponent.h"
#include "components/node_graph/DefaultParameterNodeComponent.h"
#include "components/node_graph/NodeGraphRegistration.h"
#include "node_network/core/Parameter.h"
#include "node_network/nodes/WrapperNode.h"
#include "nodeflow/nodes/control/MultiParameter.h"
#include "node_network/tests/NumpyReference.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace nodeflow::graphtest
{
namespace
{
/** The address the node hands its editor creator (the object, offset to its data slot for
    editors of a slot). */
void* editorTableObjectOf (NodeBase* n)
{
    // dynamic_cast gives null both for a null node and for a node that is no WrapperNode, so such
    // a call ends in nullptr and the editors get the same argument as in the test without an
    // object. The cast to char* makes the offset count in bytes.
    auto* w = dynamic_cast<WrapperNode*> (n);
    return w != nullptr ? static_cast<char*> (w->getObjectPtr()) + w->getObjectOffset() : nullptr;
}

/** Every point of a path (sub-path starts and line ends), in order. */
std::vector<juce::Point<float>> editorTablePoints (const juce::Path& p, bool withStarts = true)
{
    // Only line ends and, on request, sub-path starts are collected; curve and close elements add
    // nothing. The point counts the tests compare therefore mean "starts plus lines". For both
    // kinds JUCE keeps the position in x1 and y1.
    std::vector<juce::Point<float>> points;

    for (juce::Path::Iterator it (p); it.next();)
        if (it.elementType == juce::Path::Iterator::lineTo || (withStarts && it.elementType == juce::Path::Iterator::startNewSubPath))
            points.push_back ({ it.x1, it.y1 });

    return points;
}

// Looks at all three coordinate pairs of an element whatever its type, so curve control points are
// covered as well as line ends. An empty path passes, which is why a caller that also needs a
// curve has to check the number of points.
bool editorTablePathIsFinite (const juce::Path& p)
{
    for (juce::Path::Iterator it (p); it.next();)
        for (auto v : { it.x1, it.y1, it.x2, it.y2, it.x3, it.y3 })
            if (! std::isfinite (v))
                return false;

    return true;
}

/** The answer of the editors' numpy model for the request (void when python3 failed). */
juce::var runEditorCurveModel (const juce::var& request)
{
    // Indexing a void var gives void again, and its size is 0. The callers therefore assert the
    // size of the answer before they index it, so a failed python run shows up as one clear size
    // mismatch.
    return testfamily::runNumpyReference ("node_editors/editor_curves.py", request, "components/tests/fixtures")["results"];
}

// Turns a list of [x, y] pairs into points, narrowed to float so that they are compared in the
// type the paths store. A var that is no array gives an empty vector, which the size checks of the
// callers then catch.
std::vector<juce::Point<float>> editorTableToPoints (const juce::var& list)
{
    std::vector<juce::Point<float>> points;

    if (auto* a = list.getArray())
        for (const auto& p : *a)
            points.push_back ({ (float) (double) p[0], (float) (double) p[1] });

    return points;
}

/** Pumps the message loop until the condition holds (at most about 10 s). */
template <typename Condition>
bool editorTableWaitFor (Condition&& condition)
{
    // The condition is tested before the first pump, so one that already holds returns without
    // dispatching a single message. It is evaluated once more for the result, so it has to be
    // repeatable and free of side effects. The limit is 1000 turns of 10 ms.
    for (int i = 0; i < 1000 && ! condition(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    return condition();
}

/** A network of one node "c" of the path, its box laid out, and the box's editor. */
struct EditorInBox
{
    // When the network has no node "c", node and box stay null and editor() returns null.
    // setParameter() and valueOf() do not check the node, so a test asserts the editor or the node
    // first.
    explicit EditorInBox (const juce::String& path)
        : network (makeNetworkTree ("net", { makeNodeTree (path, "c") }))
    {
        // Has to come before the box is built below, since the box asks the registered creators
        // for its editor. It runs again for each instance in the same process, so registering has
        // to tolerate repetition.
        registerNodeGraphComponents();
        node = network.node ("c");

        if (node != nullptr)
        {
            box = std::make_unique<DefaultParameterNodeComponent> (node);
            // Taking the size from the same function the graph uses makes the layout done by
            // setSize() the one a user would see, rather than one invented for the test.
            const auto size = ContainerComponent::getBoxSize (*node);
            box->setSize (size.x, size.y);
        }
    }

    // Returns null for a box without an editor and also for an editor of another class, so
    // asserting the result proves both that the editor exists and that the table picked the right
    // type.
    template <typename EditorType>
    EditorType* editor() const
    {
        return box != nullptr ? dynamic_cast<EditorType*> (box->getExtraComponent()) : nullptr;
    }

    // Writes the value tree and not the node's object, so the whole way from tree to parameter to
    // node is exercised. The tests read the effect directly afterwards without pumping messages,
    // so that way has to stay synchronous. The name must exist, as the lookup is dereferenced
    // unchecked.
    void setParameter (const char* name, double v) const { node->getParameterFromName (name)->setValueInTree (v); }
    double valueOf (int index) const { return (double) node->getParameterFromIndex (index)->getTreeWithValue()[PropertyIds::Value]; }

    // Members are destroyed in reverse order: the box with its editor goes first and the network
    // last. Declaring the box before the network would leave an editor alive while the node it
    // shows is being deleted.
    TestNetwork network;
    NodeBase* node = nullptr;
    std::unique_ptr<DefaultParameterNodeComponent> box;
};
} // namespace

// Each kind is built in three ways: without an object, by the box of a real node, and directly
// with the node's object. All three must agree with the expected size, so a table row and the
// constructor of its editor cannot drift apart unnoticed.
TEST (NodeEditorTable, EveryKindGetsItsEditorAtItsSizeAndAnEmptyOneWithoutAnObject)
{
    registerNodeGraphComponents();
    const auto& table = getNodeEditorTable();
    // The list below holds 26 different paths and each is looked up in this table. Together with
    // the count this proves that the table has exactly these rows; a new editor needs both a new
    // count and a new entry in the list.
    ASSERT_EQ (table.size(), 26u);

    struct Case { const char* path; int w, h; };
    const Case expected[] = { { "control.bipolar", 256, 256 }, { "control.logic_op", 256, 60 }, { "control.smoothed_parameter", 200, 58 },
                              { "control.smoothed_parameter_unscaled", 200, 58 }, { "control.xfader", 256, 184 },
                              { "control.midi", 256, 58 }, { "control.xy", 200, 210 }, { "control.converter", 128, 82 },
                              { "control.blend", 256, 50 }, { "control.pma", 300, 120 }, { "control.pma_unscaled", 300, 120 },
                              { "control.midi_cc", 256, 32 }, { "control.input_toggle", 300, 59 }, { "control.resetter", 100, 30 },
                              { "control.file_analyser", 500, 128 },
                              { "fx.bitcrush", 100, 60 }, { "fx.sampleandhold", 100, 60 }, { "fx.phase_delay", 100, 60 },
                              { "fx.reverb", 100, 60 }, { "math.map", 256, 100 }, { "dynamics.updown_comp", 358, 330 },
                              { "control.tempo_sync", 200, 40 }, { "control.transport", 128, 32 }, { "control.ppq", 128, 32 },
                              { "envelope.ahdsr", 200, 100 }, { "envelope.simple_ar", 300, 84 } };

    for (const auto& c : expected)
    {
        SCOPED_TRACE (c.path);
        EXPECT_TRUE (NodeEditorRegistry::hasExtraEditor (c.path));

        // Without an object (a failed type test): still the editor, at its size, and a tick does nothing.
        std::unique_ptr<juce::Component> empty (NodeEditorRegistry::createExtraEditor (c.path, nullptr, nullptr));
        // ASSERT here and not EXPECT, because the next lines dereference the pointer. It leaves
        // the whole test, so the kinds after a failing one are not examined in that run.
        ASSERT_NE (empty, nullptr);
        EXPECT_EQ (empty->getWidth(), c.w);
        EXPECT_EQ (empty->getHeight(), c.h);

        // The cast picks out the editors that poll on a timer; for others there is nothing to
        // call. Calling the callback by hand checks that a tick copes with a null object, without
        // depending on a running timer.
        if (auto* t = dynamic_cast<quor::PooledUIUpdater::SimpleTimer*> (empty.get()))
            t->timerCallback();

        // With the node: the box shows the editor at the table's size.
        EditorInBox e (c.path);
        ASSERT_NE (e.node, nullptr);
        auto* extra = e.box->getExtraComponent();
        ASSERT_NE (extra, nullptr);
        // Only the height is compared inside the box; the width is checked on the instance made
        // directly below, which no parent has laid out. This is also why later tests call
        // setSize() themselves before they compare exact bounds.
        EXPECT_EQ (extra->getHeight(), c.h);

        std::unique_ptr<juce::Component> own (NodeEditorRegistry::createExtraEditor (c.path, editorTableObjectOf (e.node), nullptr));
        ASSERT_NE (own, nullptr);
        EXPECT_EQ (own->getWidth(), c.w);
        EXPECT_EQ (own->getHeight(), c.h);

        // Compared as juce::String so that the characters count and not the addresses of two
        // literals, which may differ for equal text.
        const auto found = std::find_if (table.begin(), table.end(), [&] (const auto& t) { return juce::String (t.factoryPath) == c.path; });
        ASSERT_NE (found, table.end());
        const auto* size = editors::findEditorSize (c.path);
        ASSERT_NE (size, nullptr) << "every editor's size is in the one size table";
        EXPECT_EQ (size->width, c.w);
        EXPECT_EQ (size->height, c.h);
    }

    // The smoother object is found through its node; a logic editor handed another node's object is empty.
    EditorInBox smoother ("control.smoothed_parameter");
    ASSERT_NE (smoother.editor<smoothers::dynamic_editor>(), nullptr);
    EXPECT_NE (smoother.editor<smoothers::dynamic_editor>()->getObject(), nullptr);
    // The object travels as void*, which carries no type of its own. The editor must therefore
    // test what it is given before it uses it; a null getObject() shows that the smoother's object
    // was turned down instead of being read as a bipolar one.
    std::unique_ptr<juce::Component> wrong (control::bipolar_editor::createExtraComponent (editorTableObjectOf (smoother.node), nullptr));
    EXPECT_EQ (dynamic_cast<control::bipolar_editor*> (wrong.get())->getObject(), nullptr);
}

TEST (NodeEditorTable, TheBipolarCurveMatchesTheNumpyModel)
{
    // The last field is the side of the drawing square in pixels, which decides how many curve
    // points are built. The cases cover both signs of the scale, exponents above and below 1, the
    // centre value and a side of 0.
    struct Case { double value, scale, gamma; int side; };
    const Case cases[] = { { 0.8, 1.0, 1.0, 188 }, { 0.2, 0.5, 2.0, 188 }, { 0.7, -1.0, 0.5, 100 }, { 0.5, 1.0, 1.0, 64 },
                           { 0.3, 0.0, 1.0, 64 }, { 0.9, 1.0, 1.0, 0 } };

    juce::Array<juce::var> list;
    for (const auto& c : cases)
    {
        // The raw pointer is handed to a juce::var a few lines down, which holds a counted
        // reference and frees the object with the last one. Nothing in between may return early.
        auto* o = new juce::DynamicObject();
        o->setProperty ("value", c.value);
        o->setProperty ("scale", c.scale);
        o->setProperty ("gamma", c.gamma);
        o->setProperty ("side", c.side);
        list.add (juce::var (o));
    }

    juce::DynamicObject::Ptr request (new juce::DynamicObject());
    request->setProperty ("kind", "bipolar");
    request->setProperty ("cases", list);
    const auto model = runEditorCurveModel (request.get());
    // The answers come back in the order of the request, so model[i] belongs to cases[i]. This
    // check must stand before the loop that relies on it.
    ASSERT_EQ (model.size(), (int) std::size (cases));

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (juce::String (c.value) + " " + juce::String (c.scale) + " " + juce::String (c.gamma) + " " + juce::String (c.side));
        // The path builder needs only the plain data struct, so no node, editor or message loop
        // takes part here and a mismatch can come only from the curve formula or the model.
        control::multilogic::bipolar d;
        d.value = c.value;
        d.scale = c.scale;
        d.gamma = c.gamma;
        juce::Path full, active;
        control::bipolar_editor::buildUnitPaths (d, c.side, full, active);

        // Both paths span the unit square first, then carry their points.
        for (const auto* p : { &full, &active })
        {
            // The two frame points guarantee bounds that cover the unit square whatever the curve
            // does. Without them a flat curve would have a height of 0 and could not be scaled
            // into the editor by its bounds.
            const auto points = editorTablePoints (*p);
            ASSERT_GE (points.size(), 2u);
            EXPECT_EQ (points[0], juce::Point<float> (0.0f, 0.0f));
            EXPECT_EQ (points[1], juce::Point<float> (1.0f, 1.0f));
        }

        for (const auto& [path, key] : { std::pair { &full, "full" }, std::pair { &active, "active" } })
        {
            const auto got = editorTablePoints (*path);
            const auto want = editorTableToPoints (model[i][key]);
            // The first two points are the frame, so the model's point k is found at k + 2. The
            // check for at least two points above keeps this unsigned subtraction from wrapping
            // round to a huge number.
            ASSERT_EQ (got.size() - 2, want.size()) << key;

            for (size_t k = 0; k < want.size(); ++k)
                EXPECT_LT (got[k + 2].getDistanceFrom (want[k]), 1.0e-5f) << key << " point " << k;
        }

        // Scale 0 is the flat centre line; value 0.5 has no active part.
        if (c.scale == 0.0)
        {
            for (const auto& p : editorTableToPoints (model[i]["full"]))
                EXPECT_FLOAT_EQ (p.y, 0.5f);
        }

        if (c.value == 0.5)
        {
            // Two points are just the frame: with the value in the centre there is no stretch
            // between centre and value to highlight, yet the path keeps its unit bounds and can be
            // scaled like any other.
            EXPECT_EQ (editorTablePoints (active).size(), 2u);
        }
    }
}

// Calls the tick by hand after each change, so the result does not depend on when a timer would
// fire. Geometry is checked first, then the scaled path, then the painted pixels.
TEST (NodeEditorTable, TheBipolarEditorFollowsTheNodeAndFitsItsSquare)
{
    EditorInBox e ("control.bipolar");
    auto* ed = e.editor<control::bipolar_editor>();
    ASSERT_NE (ed, nullptr);
    ed->setSize (256, 256);
    // 228 px above the handle, less 10: a square of 218 centred across.
    EXPECT_EQ (ed->getCurveArea(), juce::Rectangle<float> (19.0f, 0.0f, 218.0f, 218.0f));
    EXPECT_EQ (ed->getDragger().getBounds(), juce::Rectangle<int> (0, 228, 256, 28));

    e.setParameter ("Scale", 1.0);
    e.setParameter ("Value", 0.9);
    ed->timerCallback();
    // The curve keeps a margin of 10 inside the square of 218 at x = 19. That gives a left edge of
    // 19 + 10 = 29, a top of 0 + 10 = 10 and a side of 218 - 20 = 198.
    const auto b = ed->getFullPath().getBounds();
    EXPECT_NEAR (b.getX(), 29.0f, 0.01f);
    EXPECT_NEAR (b.getWidth(), 198.0f, 0.01f);
    EXPECT_NEAR (b.getY(), 10.0f, 0.01f);
    EXPECT_NEAR (b.getHeight(), 198.0f, 0.01f);
    EXPECT_FALSE (ed->getValuePath().isEmpty());

    // Painted: the box and the solid value line in the node colour (white at alpha 204 without one).
    const auto image = ed->createComponentSnapshot (ed->getLocalBounds(), true, 1.0f);
    // Pixel (25, 200) lies inside the square, which starts at 19, but left of the curve, which
    // starts at 29. Only the fill of the box can be there, so the colour can be compared exactly.
    EXPECT_EQ (image.getPixelAt (25, 200).getARGB(), control::control_editor_painting::boxColour);
    bool bright = false;
    // Column 200 is (200 - 29) / 198 = 0.86 across the curve, between the centre and the value
    // 0.9, so it cuts the value line. Scanning the rows avoids fixing the exact height, which
    // depends on stroke width and smoothing.
    for (int y = 10; y < 220 && ! bright; ++y)
        bright = image.getPixelAt (200, y).getBrightness() > 0.6f;
    EXPECT_TRUE (bright);
}

TEST (NodeEditorTable, TheLogicEditorShowsStatesOperatorAndResult)
{
    EditorInBox e ("control.logic_op");
    auto* ed = e.editor<control::logic_op_editor>();
    ASSERT_NE (ed, nullptr);
    ed->setSize (256, 60);
    // t = 85: the handle centred in the right third, circles in the first two thirds.
    EXPECT_EQ (ed->getDragger().getBounds(), juce::Rectangle<int> (185, 16, 56, 28));
    // The 16 px circles are centred in their thirds: 85 / 2 = 42.5 less 8 gives 34.5, and one
    // third further gives 119.5. The result circle sits inside the handle instead, its centre 14
    // px from the handle's right end at 241.
    EXPECT_EQ (ed->getCircle (0), juce::Rectangle<float> (34.5f, 22.0f, 16.0f, 16.0f));
    EXPECT_EQ (ed->getCircle (1), juce::Rectangle<float> (119.5f, 22.0f, 16.0f, 16.0f));
    EXPECT_EQ (ed->getCircle (2), juce::Rectangle<float> (219.0f, 22.0f, 16.0f, 16.0f));

    // Takes a new snapshot on each call, so it tests what is painted now rather than a stored
    // state. The centre pixel tells a filled dot from an outlined one, as an outline leaves the
    // middle dark.
    const auto dotLit = [ed] (int index) {
        const auto image = ed->createComponentSnapshot (ed->getLocalBounds(), true, 1.0f);
        const auto c = ed->getCircle (index).getCentre().roundToInt();
        return image.getPixelAt (c.x, c.y).getBrightness() > 0.7f;
    };

    // Before the inputs are first set no dot is filled, for every operator.
    for (auto op : { 0.0, 1.0, 2.0 })
    {
        e.setParameter ("Operator", op);
        ed->timerCallback();
        EXPECT_EQ (ed->getLastData().operation, (int) op);
        EXPECT_FALSE (dotLit (0) || dotLit (1) || dotLit (2)) << op;
    }

    struct Case { double op, left, right; bool result; };
    // The rows are chosen to tell the operators apart. Inputs 1 and 0 give false for operator 0, 0
    // and 1 give true for operator 1, and operator 2 differs from operator 1 in turning 1 and 1
    // into false.
    for (const auto& k : { Case { 0.0, 1.0, 1.0, true }, Case { 0.0, 1.0, 0.0, false }, Case { 1.0, 0.0, 1.0, true }, Case { 2.0, 1.0, 1.0, false },
                           Case { 2.0, 0.0, 1.0, true } })
    {
        SCOPED_TRACE (juce::String (k.op) + " " + juce::String (k.left) + " " + juce::String (k.right));
        e.setParameter ("Operator", k.op);
        e.setParameter ("Left", k.left);
        e.setParameter ("Right", k.right);
        ed->timerCallback();
        EXPECT_EQ (dotLit (0), k.left > 0.5);
        EXPECT_EQ (dotLit (1), k.right > 0.5);
        EXPECT_EQ (dotLit (2), k.result);
    }

    EXPECT_EQ (control::logic_op_editor::getOperatorText (1), "OR");
    // An index outside the known operators gives an empty text, so painting with an unexpected
    // operator value draws no label instead of reading past a list.
    EXPECT_EQ (control::logic_op_editor::getOperatorText (7), "");
}

TEST (NodeEditorTable, TheSmootherDotLightsWhileTheValueMoves)
{
    EditorInBox e ("control.smoothed_parameter");
    auto* ed = e.editor<smoothers::dynamic_editor>();
    ASSERT_NE (ed, nullptr);
    ed->setSize (200, 58);
    // The dot ends 5 px before the right edge (181 + 14 = 195 of 200) and is centred on the handle
    // row: the row runs from 34 to 58 with its middle at 46, and 46 - 7 = 39.
    EXPECT_EQ (ed->getDotArea(), juce::Rectangle<float> (181.0f, 39.0f, 14.0f, 14.0f));
    EXPECT_EQ (ed->getModeBox().getBounds(), juce::Rectangle<int> (0, 0, 200, 24));
    EXPECT_EQ (ed->getDragger().getBounds(), juce::Rectangle<int> (0, 34, 200, 24));

    auto* smoother = ed->getObject();
    ASSERT_NE (smoother, nullptr);
    // Sets the flag by hand in place of a moving value. The tick must both read and clear it: if
    // it stayed set, the dot would never go idle, which the second tick below checks.
    smoother->changed.store (1);
    ed->timerCallback();
    EXPECT_EQ (ed->getDotColour().getARGB(), smoothers::dynamic_editor::activeColour);
    EXPECT_EQ (smoother->changed.load(), 0) << "the tick takes the flag";
    ed->timerCallback();
    EXPECT_EQ (ed->getDotColour().getARGB(), smoothers::dynamic_editor::idleColour);

    // The first tick inside the box binds the mode box to the node's "Mode".
    EXPECT_TRUE (ed->getModeBox().isInitialised());
    EXPECT_EQ (ed->getModeBox().getNumItems(), 3);
    // The binding is complete directly after the tick, but the selected text arrives through the
    // message loop. That is why the two checks above need no waiting and this one does.
    EXPECT_TRUE (editorTableWaitFor ([&] { return ed->getModeBox().getText() == "Linear Ramp"; }));
}

// Two parts: first the snapshot type alone under two competing writers, then a real node whose
// parameters change on another thread while its editor ticks on this one.
TEST (NodeEditorTable, TheEditorsReadWholeCopiesWhileTheAudioThreadWrites)
{
    // The snapshot alone: two writers publishing a shared counter, a reader that must never see
    // a record mixed from two copies, and at the end the last count.
    struct Record { std::int64_t a, b, c; double d; };
    control::DisplaySnapshot<Record> snapshot;
    std::atomic<std::int64_t> live { 0 };
    std::atomic<int> running { 2 };
    const auto writer = [&] {
        for (int i = 0; i < 20000; ++i)
        {
            live.fetch_add (1);
            // The counter is loaded inside the callback, when publish() builds the record, and not
            // before the call. A value taken earlier could be out of date by the time it is
            // stored, and an older count could then land last.
            snapshot.publish ([&] { const auto v = live.load(); return Record { v, v, v, (double) v }; });
        }
        // Counted down as the last act of a writer, so the reader keeps going until both have
        // finished publishing.
        running.fetch_sub (1);
    };

    std::thread w1 (writer), w2 (writer);
    int reads = 0;
    // The second condition gives at least 1000 reads even when the writers are done before this
    // thread gets going. Reads after that point are still valid, as they must see a complete
    // record too.
    while (running.load() > 0 || reads < 1000)
    {
        const auto r = snapshot.read();
        ASSERT_TRUE (r.a == r.b && r.b == r.c && (double) r.c == r.d) << r.a << " " << r.b << " " << r.c;
        ++reads;
    }
    w1.join();
    w2.join();
    // Two writers with 20000 increments each make 40000. Reading after both joins leaves no write
    // in flight, so the number must match exactly.
    EXPECT_EQ (snapshot.read().a, 40000) << "the newest state always lands";

    // A bipolar node whose parameters an audio thread sets while the editor ticks: every copy
    // the editor takes is one the node published (Value is written before Scale, so the two
    // differ by at most one step and Scale never leads).
    EditorInBox e ("control.bipolar");
    auto* ed = e.editor<control::bipolar_editor>();
    ASSERT_NE (ed, nullptr);
    auto* base = ed->getObject();
    ASSERT_NE (base, nullptr);
    // The typed setParameter() belongs to the concrete template and is called directly, as an
    // audio thread would, without the value tree. The node may hold the version for 1 or for 256
    // voices, so both are tried and one must fit.
    auto* mono = dynamic_cast<control::multi_parameter<1, parameter::dynamic_base_holder, control::multilogic::bipolar>*> (base);
    auto* poly = dynamic_cast<control::multi_parameter<256, parameter::dynamic_base_holder, control::multilogic::bipolar>*> (base);
    ASSERT_TRUE (mono != nullptr || poly != nullptr);

    // Puts both parameters at 0 before the thread starts. Without it the defaults could break the
    // relation "Value is not below Scale" that the loop asserts from its first copy.
    if (mono != nullptr) { mono->setParameter<0> (0.0); mono->setParameter<1> (0.0); }
    else { poly->setParameter<0> (0.0); poly->setParameter<1> (0.0); }

    std::atomic<bool> done { false };
    std::thread audio ([&] {
        for (int i = 1; i <= 20000; ++i)
        {
            // Rises in equal steps of 1/20000 and ends at exactly 1.0, which is what allows the
            // exact comparisons after the join.
            const auto v = (double) i / 20000.0;
            if (mono != nullptr) { mono->setParameter<0> (v); mono->setParameter<1> (v); }
            else { poly->setParameter<0> (v); poly->setParameter<1> (v); }
        }
        done.store (true);
    });

    int ticks = 0;
    // At least 100 ticks are made even if the thread finishes first. While it runs, the editor's
    // tick reads the same display data as the explicit copy above it.
    while (! done.load() || ticks < 100)
    {
        const auto c = base->getUIData();
        ASSERT_GE (c.value, c.scale);
        // Between writing Value and writing Scale the two are one step apart, 1/20000 = 0.00005.
        // The extra 1.0e-12 absorbs rounding in the subtraction. A larger gap would mean that the
        // fields come from different moments.
        ASSERT_LE (c.value - c.scale, 1.0 / 20000.0 + 1.0e-12);
        ed->timerCallback();
        ++ticks;
    }
    audio.join();
    ed->timerCallback();
    EXPECT_EQ (base->getUIData().value, 1.0);
    EXPECT_EQ (base->getUIData().scale, 1.0);
}

TEST (NodeEditorTable, TheFaderGraphDrawsAtMostEightCurvesLaidOutAsTheNumpyModel)
{
    EditorInBox e ("control.xfader");
    auto* ed = e.editor<faders::dynamic_editor>();
    ASSERT_NE (ed, nullptr);
    ed->setSize (256, 184);
    auto& graph = ed->getGraph();
    EXPECT_EQ (graph.getBounds(), juce::Rectangle<int> (0, 34, 256, 70));
    // Waits for the mode box to be bound and filled, so the curves compared below are drawn in a
    // known mode. The painted check at the end also relies on it.
    EXPECT_TRUE (editorTableWaitFor ([&] { return ed->getModeBox().getText() == "Linear"; }));

    // The property change reaches the node's outputs through the message loop, hence the wait for
    // the slot count. The graph is then rebuilt by hand instead of waiting for its own tick. An
    // ASSERT in a lambda leaves just the lambda, so the callers check the number of paths again.
    const auto setOutputs = [&] (int n) {
        e.node->setNodePropertyValue ("NumParameters", n);
        ASSERT_TRUE (editorTableWaitFor ([&] { return graph.getObject()->getParameter().getNumSlots() == n; }));
        graph.rebuildFaderPaths();
    };

    juce::DynamicObject::Ptr request (new juce::DynamicObject());
    request->setProperty ("kind", "fader");
    // These counts must stay in the same order as in the loop below, which pairs them by index.
    // The 10 is there for the limit: ten outputs give min(10, 8) = 8 curves.
    request->setProperty ("counts", juce::Array<juce::var> { 1, 2, 3, 10 });
    request->setProperty ("width", 256);
    request->setProperty ("height", 70);
    const auto model = runEditorCurveModel (request.get());
    ASSERT_EQ (model.size(), 4);

    int index = 0;
    for (int n : { 1, 2, 3, 10 })
    {
        SCOPED_TRACE (n);
        setOutputs (n);
        const auto& paths = graph.getFaderPaths();
        ASSERT_EQ (paths.size(), juce::jmin (n, 8));
        ASSERT_EQ (model[index].size(), paths.size());

        for (int i = 0; i < paths.size(); ++i)
        {
            const auto got = editorTablePoints (paths.getReference (i));
            const auto want = editorTableToPoints (model[index][i]);
            ASSERT_EQ (got.size(), want.size());

            // The tolerance is in pixels here, as these paths are already laid out in the 256 x 70
            // graph; the bipolar comparison works in unit coordinates and is correspondingly
            // finer.
            for (size_t k = 0; k < want.size(); ++k)
                ASSERT_LT (got[k].getDistanceFrom (want[k]), 0.01f) << "output " << i << " point " << k;
        }

        ++index;
    }

    // A graph of height 4 or less lays nothing out: the curves keep their own coordinates.
    setOutputs (2);
    graph.setSize (256, 4);
    graph.rebuildFaderPaths();
    EXPECT_EQ (graph.getFaderPaths().getReference (0).getBounds().getWidth(), 255.0f);
    EXPECT_EQ (graph.getFaderPaths().getReference (0).getBounds().getHeight(), 1.0f);
    // No rebuild is called after this resize, so the next line also proves that resizing lays the
    // curves out again. The height is 70 less 4, which explains the limit of 4: below it nothing
    // would be left.
    graph.setSize (256, 70);
    EXPECT_NEAR (graph.getFaderPaths().getReference (0).getBounds().getHeight(), 66.0f, 0.01f);

    // The input arrives through the node's flag, which the tick takes.
    auto* node = graph.getObject();
    ASSERT_NE (node, nullptr);
    e.setParameter ("Value", 0.25);
    // The flag is set by the time the parameter write returns, with no messages pumped in between.
    // The tick that follows copies the position and clears the flag, so each change is picked up
    // once.
    EXPECT_TRUE (node->displayChanged.load());
    graph.timerCallback();
    EXPECT_DOUBLE_EQ (graph.getInputPosition(), 0.25);
    EXPECT_FALSE (node->displayChanged.load());

    // Painted: two filled curves of their own colours over the dark panel.
    const auto image = graph.createComponentSnapshot (graph.getLocalBounds(), true, 1.0f);
    // In linear mode output 0 is at about 0.92 at x = 20, while output 1 is at about 0.08 and so
    // roughly 5 px high. Row 60 is 10 px above the bottom, which leaves it to output 0 alone; x =
    // 236 is the mirror image.
    EXPECT_NE (image.getPixelAt (20, 60).getARGB(), 0xff262626u) << "output 0 is high at the left";
    EXPECT_NE (image.getPixelAt (236, 60).getARGB(), 0xff262626u) << "output 1 is high at the right";
    EXPECT_NE (image.getPixelAt (20, 60), image.getPixelAt (236, 60));
    // In the middle both curves stand at about one half, near row 35, so row 6 is well above both
    // and shows the plain panel.
    EXPECT_EQ (image.getPixelAt (128, 6).getARGB(), 0xff262626u) << "above the crossing";
}

TEST (NodeEditorTable, TheMidiEditorMeterTakesTheNodesValue)
{
    EditorInBox e ("control.midi");
    auto* ed = e.editor<midi_logic::dynamic_editor>();
    ASSERT_NE (ed, nullptr);
    ed->setSize (256, 58);
    EXPECT_EQ (ed->getMeter().getBounds(), juce::Rectangle<int> (0, 0, 256, 8));
    EXPECT_EQ (ed->getModeBox().getBounds(), juce::Rectangle<int> (0, 26, 100, 24));
    // The handle takes what the 100 px mode box and a gap of 10 leave: it starts at 110 and is 256
    // - 110 = 146 wide.
    EXPECT_EQ (ed->getDragger().getBounds(), juce::Rectangle<int> (110, 26, 146, 24));
    EXPECT_TRUE (editorTableWaitFor ([&] { return ed->getModeBox().getText() == "Gate"; }));

    auto* node = ed->getObject();
    ASSERT_NE (node, nullptr);
    // The value is stored before the flag. In that order a reader that sees the flag also finds
    // the new value; the other way round it could take the flag and show the old one.
    node->displayValue.store (0.75f);
    node->displayChanged.store (1);
    ed->getMeter().timerCallback();
    EXPECT_FLOAT_EQ (ed->getMeter().getLeftValue(), 0.75f);
    EXPECT_EQ (node->displayChanged.load(), 0);

    // Without a new flag the meter keeps its value.
    node->displayValue.store (0.1f);
    ed->getMeter().timerCallback();
    EXPECT_FLOAT_EQ (ed->getMeter().getLeftValue(), 0.75f);

    // The editor's tick colours the bar: white for a node without colour, else the node's.
    ed->timerCallback();
    EXPECT_EQ (ed->getMeter().getColour (quor::VuMeter::ledColour), juce::Colours::white);
    // The colour is stored as a 64-bit integer because 0xff3366aa does not fit a positive 32-bit
    // one. The box takes the property over through the message loop, so the test waits for the
    // header before it ticks the editor.
    e.node->getValueTree().setProperty (PropertyIds::NodeColour, (juce::int64) 0xff3366aa, nullptr);
    ASSERT_TRUE (editorTableWaitFor ([&] { return e.box->getHeader().colour.getARGB() == 0xff3366aau; }));
    ed->timerCallback();
    EXPECT_EQ (ed->getMeter().getColour (quor::VuMeter::ledColour).getARGB(), 0xff3366aau);

    // The round display: the value arc grows with the value, non-finite values draw none.
    ModValueArcDisplay arc;
    std::atomic<int> flag { 0 };
    std::atomic<float> value { 0.0f };
    arc.setDisplayPair ({ &flag, &value });
    // An infinite value shows as 0 and not as full scale, unlike the finite 3.0 further down,
    // which is limited to 1. The flag stays 0 during all of this: the display reads the value
    // itself.
    for (auto v : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -5.0f })
    {
        value.store (v);
        EXPECT_EQ (arc.getShownValue(), 0.0f) << v;
    }
    value.store (3.0f);
    EXPECT_EQ (arc.getShownValue(), 1.0f);
    const auto small = ModValueArcDisplay::createArcPath ({ 0, 0, 100, 100 }, 0.1f).getBounds();
    const auto large = ModValueArcDisplay::createArcPath ({ 0, 0, 100, 100 }, 1.0f).getBounds();
    EXPECT_LT (small.getWidth(), large.getWidth());
    // An area of zero size must give an empty path, since a radius of 0 leaves nothing to draw an
    // arc around.
    EXPECT_TRUE (ModValueArcDisplay::createArcPath ({ 0, 0, 0, 0 }, 0.5f).isEmpty());
}

TEST (NodeEditorTable, TheXYPadMapsThePointerAndKeepsATrailOf19)
{
    EditorInBox e ("control.xy");
    auto* ed = e.editor<control::xy_editor>();
    ASSERT_NE (ed, nullptr);
    ed->setSize (200, 210);
    EXPECT_EQ (ed->getPadArea(), juce::Rectangle<float> (1.0f, 1.0f, 170.0f, 170.0f));
    EXPECT_EQ (ed->getYHandle().getBounds(), juce::Rectangle<int> (174, 2, 24, 168));
    EXPECT_EQ (ed->getXHandle().getBounds(), juce::Rectangle<int> (2, 174, 168, 24));

    struct Case { float x, y; double vx, vy; };
    // The pad runs from 1 to 171 and the handle's centre stays 12 px inside, so the usable span is
    // 13 to 159, or 146 px. For x = 86 this gives (86 - 13) / 146 = 0.5. The y axis is turned
    // over. Position 305 gives 292 / 146 = 2, so this mapping does not clamp.
    for (const auto& k : { Case { 13, 13, 0, 1 }, Case { 159, 159, 1, 0 }, Case { 86, 86, 0.5, 0.5 }, Case { 305, 13, 2, 1 } })
    {
        const auto v = ed->getValuesForPosition ({ k.x, k.y });
        EXPECT_DOUBLE_EQ (v.x, k.vx) << k.x;
        EXPECT_DOUBLE_EQ (v.y, k.vy) << k.y;
    }

    // A pad too small for the handle on one axis leaves that axis alone.
    ed->setSize (200, 60);
    const auto flat = ed->getValuesForPosition ({ 100, 10 });
    EXPECT_TRUE (std::isfinite (flat.x));
    EXPECT_TRUE (std::isnan (flat.y));
    ed->setSize (0, 0);
    EXPECT_TRUE (std::isnan (ed->getValuesForPosition ({ 0, 0 }).x));
    // Back to the design size, because the rest of the test needs a pad with a usable span again.
    ed->setSize (200, 210);

    // The handle shows what the node sent; the trail holds the last 19 positions, newest first.
    for (int i = 0; i < 25; ++i)
    {
        e.setParameter ("X", (double) i / 25.0);
        ed->timerCallback();
    }
    EXPECT_EQ (ed->getTrail().size(), control::xy_editor::maxTrailLength);
    EXPECT_FLOAT_EQ (ed->getPosition().x, 24.0f / 25.0f);
    EXPECT_FLOAT_EQ (ed->getTrail()[0].x, 23.0f / 25.0f);

    // Outside 0..1 the node's value is taken, the handle stops at the edge.
    e.setParameter ("X", 3.0);
    ed->timerCallback();
    EXPECT_FLOAT_EQ (ed->getPosition().x, 1.0f);
}

TEST (NodeEditorTable, BadSizesAndValuesNeverReachAPathAsNonFiniteCoordinates)
{
    // 1.0e300 is a finite double but far beyond the range of float, so it turns into infinity as
    // soon as it is narrowed to a path coordinate. A check for finite doubles alone would let it
    // through.
    const double bad[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 1.0e300 };

    // The parameters refuse non-finite values, so the curve builders get them directly.
    for (auto v : bad)
    {
        control::multilogic::bipolar d;
        d.value = d.scale = d.gamma = v;
        juce::Path full, active;
        control::bipolar_editor::buildUnitPaths (d, 200, full, active);
        EXPECT_TRUE (editorTablePathIsFinite (full)) << v;
        EXPECT_TRUE (editorTablePathIsFinite (active)) << v;
        // 200 curve points plus the two frame points. The count depends on the size alone, so a
        // bad value must change heights and not make points disappear.
        EXPECT_EQ (editorTablePoints (full).size(), 202u);
    }

    for (const auto* path : { "control.bipolar", "control.logic_op", "control.smoothed_parameter", "control.xfader", "control.midi", "control.xy" })
    {
        SCOPED_TRACE (path);
        EditorInBox e (path);
        ASSERT_NE (e.box, nullptr);
        auto* ed = e.box->getExtraComponent();
        ASSERT_NE (ed, nullptr);
        auto* timer = dynamic_cast<quor::PooledUIUpdater::SimpleTimer*> (ed);

        // Zero size, a huge one and one smaller than the margins. Combined with each bad value
        // this reaches the layouts where a width or height would come out as zero or negative.
        for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (10000, 10000), juce::Point<int> (3, 3) })
            for (auto v : bad)
            {
                // The values are written before the resize and the tick, so both the layout and
                // the polling run with them in place.
                for (int i = 0; i < e.node->getNumParameters(); ++i)
                    e.node->getParameterFromIndex (i)->setValueInTree (v);

                ed->setSize (size.x, size.y);

                if (timer != nullptr)
                    timer->timerCallback();

                if (auto* b = dynamic_cast<control::bipolar_editor*> (ed))
                {
                    EXPECT_TRUE (editorTablePathIsFinite (b->getFullPath()));
                    EXPECT_TRUE (editorTablePathIsFinite (b->getValuePath()));
                    // At most one point per pixel column plus the two frame points: 10002 for a
                    // width of 10000 and 2 for a width of 0. This keeps the cost of a huge editor
                    // bounded.
                    EXPECT_LE (editorTablePoints (b->getFullPath()).size(), (size_t) juce::jmax (0, size.x) + 2);
                }

                if (auto* f = dynamic_cast<faders::dynamic_editor*> (ed))
                {
                    for (const auto& p : f->getGraph().getFaderPaths())
                        EXPECT_TRUE (editorTablePathIsFinite (p));
                }

                if (auto* xy = dynamic_cast<control::xy_editor*> (ed))
                {
                    EXPECT_TRUE (std::isfinite (xy->getPosition().x));
                    EXPECT_TRUE (std::isfinite (xy->getPosition().y));
                }

                // The 10000 px size is laid out but not painted, since an ARGB image of that size
                // would take 400 MB.
                if (size.x <= 1000)
                {
                    // An image needs at least one pixel each way, so the zero size is painted into
                    // a 1 x 1 image. The paint code itself still runs with the editor at 0 x 0.
                    juce::Image image (juce::Image::ARGB, juce::jmax (1, size.x), juce::jmax (1, size.y), true);
                    juce::Graphics g (image);
                    ed->paintEntireComponent (g, true);
                }
            }
    }
}

TEST (NodeEditorTable, TheConverterWritesItsConversionAndAPickedModeWritesItsRange)
{
    using E = conversion_logic::dynamic_editor;
    struct Text { double v; const char* text; };
    // Whole numbers keep a trailing point, so the text reads as a floating point literal in code,
    // while fractions are written without padding zeros.
    for (const auto& k : { Text { 1000.0, "1000." }, Text { 0.5, "0.5" }, Text { -12.0, "-12." }, Text { 0.125, "0.125" }, Text { 0.0, "0." } })
        EXPECT_EQ (E::toCodeValue (k.v), k.text);

    EditorInBox e ("control.converter");
    auto* ed = e.editor<E>();
    ASSERT_NE (ed, nullptr);
    ASSERT_NE (ed->getObject(), nullptr);
    ed->setSize (128, 82);
    EXPECT_EQ (ed->getModeBox().getBounds(), juce::Rectangle<int> (0, 0, 128, 24));
    EXPECT_EQ (ed->getDragger().getBounds(), juce::Rectangle<int> (0, 54, 128, 28));
    EXPECT_EQ (ed->getTextArea(), juce::Rectangle<float> (0.0f, 24.0f, 128.0f, 30.0f));

    ed->timerCallback(); // binds the mode box
    ASSERT_TRUE (editorTableWaitFor ([&] { return ed->getModeBox().getText() == "Ms2Freq"; }));
    // A ValueTree is a handle to shared data, so this copy sees the later writes made by the mode
    // box and by undo.
    auto value = e.node->getParameterFromIndex (0)->getTreeWithValue();
    // The upper limit is raised before the value is written so that 1000 lies inside the range. A
    // duration of 1000 ms then converts to 1000 / 1000 = 1 Hz.
    value.setProperty (PropertyIds::MaxValue, 2000.0, nullptr);
    e.setParameter ("Value", 1000.0);
    EXPECT_EQ (ed->getConversionText(), "1000.ms -> 1.Hz");

    // A picked mode writes its range into the input's tree, as one undo step.
    auto* um = e.network.network->getUndoManager();
    // Empties the history so that the undo at the end meets the picks of the loop and not the
    // set-up writes above.
    um->clearUndoHistory();
    struct Range { const char* mode; double start, end, interval, centre; };
    for (const auto& k : { Range { "Freq2Ms", 20.0, 20000.0, 0.1, 1000.0 }, Range { "St2Pitch", -12.0, 12.0, 1.0, 0.0 }, Range { "db2Gain", -100.0, 0.0, 0.1, -12.0 } })
    {
        SCOPED_TRACE (k.mode);
        auto& box = ed->getModeBox();
        // Item ids are the mode's index plus 1, because JUCE keeps id 0 for "nothing selected".
        // The synchronous notification makes the range complete when the call returns, so the next
        // lines may read the tree at once.
        box.setSelectedItemIndex (box.indexOfItemId (conversion_logic::getModeNames().indexOf (k.mode) + 1), juce::sendNotificationSync);
        EXPECT_EQ ((double) value[PropertyIds::MinValue], k.start);
        EXPECT_EQ ((double) value[PropertyIds::MaxValue], k.end);
        EXPECT_NEAR ((double) value[PropertyIds::StepSize], k.interval, 1.0e-12);
        const auto r = InvertibleParameterRange::fromTree (value);
        // The linear middle of 20 to 20000 would be 10010, so a centre of 1000 needs a skewed
        // range. The result may be snapped to the interval, hence the tolerance of one interval.
        // For -12 to 12 the centre 0 is the linear middle already, so the skew must be 1.
        if (k.centre != 0.0)
            EXPECT_NEAR (r.convertFrom0to1 (0.5, false), k.centre, k.interval + 1.0e-9) << "the centre sits in the middle";
        else
            EXPECT_DOUBLE_EQ (r.rng.skew, 1.0);
    }
    EXPECT_EQ (ed->getConversionText().fromFirstOccurrenceOf (" -> ", false, false).isEmpty(), false);
    // The last pick set the minimum to -100 and the one before it to -12. A single undo must bring
    // back -12, which fails if the properties of one pick are spread over several undo steps or if
    // several picks share one.
    ASSERT_TRUE (um->undo());
    EXPECT_EQ ((double) value[PropertyIds::MinValue], -12.0) << "one step per pick";

    InvertibleParameterRange r;
    // Modes outside the list report false instead of filling in a range, which tells the caller to
    // leave the tree as it is.
    EXPECT_FALSE (E::getRangeForMode (14, r));
    EXPECT_FALSE (E::getRangeForMode (-1, r));
    EXPECT_EQ (E::getUnits (3).second, " smp");
}

TEST (NodeEditorTable, BlendPmaMidiCcToggleAndResetterShowTheirNodesValues)
{
    // Blend: the bar's thumb follows Alpha, the text is the blended value.
    {
        EditorInBox e ("control.blend");
        auto* ed = e.editor<control::blend_editor>();
        ASSERT_NE (ed, nullptr);
        ed->setSize (256, 50);
        EXPECT_EQ (ed->getDragger().getBounds(), juce::Rectangle<int> (26, 9, 32, 32));
        EXPECT_EQ (ed->getBarArea(), juce::Rectangle<float> (126.0f, 15.0f, 90.0f, 20.0f));
        e.setParameter ("Alpha", 0.0);
        ed->timerCallback();
        // The thumb moves inside the bar with a margin of 4: 126 + 4 = 130 for alpha 0. The inner
        // width is 90 - 8 = 82 and the thumb is 12 wide, so alpha 1 puts it at 130 + 82 - 12 =
        // 200.
        EXPECT_FLOAT_EQ (ed->getThumbArea().getX(), 130.0f);
        e.setParameter ("Value2", 1.0);
        e.setParameter ("Alpha", 0.25);
        ed->timerCallback();
        EXPECT_EQ (ed->getValueText(), "0.25");
        e.setParameter ("Alpha", 1.0);
        ed->timerCallback();
        EXPECT_FLOAT_EQ (ed->getThumbArea().getX(), 130.0f + 82.0f - 12.0f);
    }

    // Pma: decimals from the interval, and the texts of the Value range.
    using P = control::pma_editor<control::multilogic::pma>;
    struct Decimals { double interval; int decimals; };
    // The result is the negative base-10 logarithm of the interval, but at least 1. An interval of
    // 0 has no finite logarithm and must also end at 1 rather than at an unbounded number of
    // digits.
    for (const auto& k : { Decimals { 0.01, 2 }, Decimals { 0.1, 1 }, Decimals { 1.0, 1 }, Decimals { 0.0, 1 }, Decimals { 0.001, 3 } })
        EXPECT_EQ (P::getNumDecimals (k.interval), k.decimals) << k.interval;
    {
        EditorInBox e ("control.pma");
        auto* ed = e.editor<P>();
        ASSERT_NE (ed, nullptr);
        auto value = e.node->getParameterFromName ("Value")->getTreeWithValue();
        value.setProperty (PropertyIds::StepSize, 0.01, nullptr);
        EXPECT_EQ (ed->getRangeTexts(), juce::StringArray ({ "0.00", "0.50", "1.00" }));
        e.setParameter ("Value", 0.8);
        e.setParameter ("Add", 0.5);
        // With a factor of 1 the sum is 0.8 + 0.5 = 1.3, so the displayed position has to be
        // limited in the same way as the node's output.
        EXPECT_DOUBLE_EQ (ed->getOutputPosition(), 1.0) << "pma limits its output to 0..1";
        // A position of 2.0 lies beyond the dial's end and still gives the angle 2.5. NaN gives
        // angle 0, so it cannot spread into the drawing.
        EXPECT_FLOAT_EQ (P::getAngle (2.0), 2.5f);
        EXPECT_FLOAT_EQ (P::getAngle (std::numeric_limits<double>::quiet_NaN()), 0.0f);
        ed->setSize (300, 120);
        EXPECT_EQ ((int) ed->getProperties()["circleOffsetY"], -58);
    }

    // MIDI CC: a new value jumps the opacity to 1, a constant one lets it fall by 0.9 to 0.5.
    {
        EditorInBox e ("control.midi_cc");
        auto* ed = e.editor<control::midi_cc_editor>();
        ASSERT_NE (ed, nullptr);
        e.setParameter ("DefaultValue", 0.4);
        std::vector<float> alphas;
        // Nine ticks are enough to reach the floor: 0.9 to the power 6 is 0.531441, and the next
        // step would be 0.478, which is held at 0.5. The first tick counts the value as new and
        // therefore starts at 1.
        for (int i = 0; i < 9; ++i)
        {
            ed->timerCallback();
            alphas.push_back (ed->getAlpha());
        }
        EXPECT_TRUE (ed->isContextChecked());
        EXPECT_FLOAT_EQ (ed->getLastValue(), 0.4f);
        const float expected[] = { 1.0f, 0.9f, 0.81f, 0.729f, 0.6561f, 0.59049f, 0.531441f, 0.5f, 0.5f };
        for (size_t i = 0; i < alphas.size(); ++i)
            EXPECT_NEAR (alphas[i], expected[i], 1.0e-5f) << i;
    }

    // Input toggle: the bar of the value the node sends is opaque.
    {
        EditorInBox e ("control.input_toggle");
        auto* ed = e.editor<control::input_toggle_editor>();
        ASSERT_NE (ed, nullptr);
        ed->setSize (300, 59);
        EXPECT_EQ (ed->getBar (0), juce::Rectangle<float> (103.0f, 44.0f, 94.0f, 5.0f));
        // The selection is checked right after the write, without a tick, as the editor asks the
        // node for it directly. Returning to 0 at the end proves that the choice is not latched.
        for (auto input : { 0.0, 1.0, 0.0 })
        {
            e.setParameter ("Input", input);
            EXPECT_EQ (ed->isFirstSelected(), input < 0.5);
            const auto image = ed->createComponentSnapshot (ed->getLocalBounds(), true, 1.0f);
            // The bars run from y = 44 to 49, so row 46 is inside them. The alpha of the snapshot
            // tells the opaque bar from the translucent one, whatever colour they have.
            const auto lit = [&] (int index) { return image.getPixelAt ((int) ed->getBar (index).getCentreX(), 46).getAlpha() > 200; };
            EXPECT_EQ (lit (0), input < 0.5);
            EXPECT_EQ (lit (1), input >= 0.5);
        }
    }

    // Resetter: a firing flashes 0.7, then 0.8 per tick down to 0.1.
    {
        EditorInBox e ("control.resetter");
        auto* ed = e.editor<control::resetter_editor>();
        ASSERT_NE (ed, nullptr);
        ed->setSize (100, 30);
        EXPECT_EQ (ed->getDotArea(), juce::Rectangle<float> (73.0f, 3.0f, 24.0f, 24.0f));
        e.setParameter ("Value", 1.0);
        ed->timerCallback();
        EXPECT_FLOAT_EQ (ed->getAlpha(), 0.7f);
        float a = 0.7f;
        for (int i = 0; i < 12; ++i)
        {
            ed->timerCallback();
            // Repeats the float arithmetic step by step instead of using a power, so rounding
            // matches. After eight steps the value is about 0.117; the ninth would give 0.094 and
            // is held at 0.1, so twelve ticks cover the floor as well.
            a = juce::jmax (a * 0.8f, 0.1f);
            EXPECT_FLOAT_EQ (ed->getAlpha(), a) << i;
        }
        EXPECT_FLOAT_EQ (ed->getAlpha(), 0.1f);
    }
}

TEST (NodeEditorTable, TheCurveVisualisersMatchTheNumpyModel)
{
    struct Crush { double depth; int mode; };
    const Crush crushes[] = { { 2.5, 0 }, { 2.5, 1 }, { 8.0, 0 }, { 16.0, 1 } };
    const double frequencies[] = { 20.0, 500.0, 1000.0, 20000.0, 30000.0 };

    juce::Array<juce::var> crushList, frequencyList;
    for (const auto& c : crushes)
        crushList.add (juce::Array<juce::var> { c.depth, c.mode });
    for (auto f : frequencies)
        frequencyList.add (f);

    juce::DynamicObject::Ptr request (new juce::DynamicObject());
    // One request carries both lists, so python is started once for the two families of curves.
    // The answer has one entry per family under the same keys.
    request->setProperty ("kind", "visualisers");
    request->setProperty ("bitcrush", crushList);
    request->setProperty ("phase_delay", frequencyList);
    const auto model = runEditorCurveModel (request.get());
    ASSERT_EQ (model["bitcrush"].size(), (int) std::size (crushes));

    // The model returns heights alone, so the x coordinates are dropped before comparing. Points
    // keep their order, and the size check therefore also covers the number of columns.
    const auto heightsOf = [] (const juce::Path& p) {
        std::vector<float> ys;
        for (const auto& point : editorTablePoints (p))
            ys.push_back (point.y);
        return ys;
    };

    for (int i = 0; i < (int) std::size (crushes); ++i)
    {
        SCOPED_TRACE (juce::String (crushes[i].depth) + " " + juce::String (crushes[i].mode));
        juce::Path p;
        fx::bitcrush_editor::buildPath (crushes[i].depth, crushes[i].mode != 0, p);
        const auto got = heightsOf (p);
        const auto want = testfamily::toDoubles (model["bitcrush"][i]);
        ASSERT_EQ (got.size(), want.size());
        // The tolerance grows with the height once it exceeds 1, because a float has a relative
        // and not an absolute precision.
        for (size_t k = 0; k < want.size(); ++k)
            EXPECT_NEAR (got[k], want[k], 1.0e-6 * juce::jmax (1.0, std::abs (want[k]))) << k;
    }

    // 2.5 bits: s = 2, so the staircase moves in steps of 0.5.
    {
        juce::Path p;
        fx::bitcrush_editor::buildPath (2.5, false, p);
        const auto ys = heightsOf (p);
        for (size_t k = 1; k < ys.size(); ++k)
        {
            // Neighbouring points may be equal or exactly one step apart. A jump of two steps
            // would mean that the curve skips a level, and a smaller one that it is not quantised.
            const auto step = std::abs (ys[k] - ys[k - 1]);
            EXPECT_TRUE (step < 1.0e-6f || std::abs (step - 0.5f) < 1.0e-6f) << step;
        }
    }

    for (int i = 0; i < (int) std::size (frequencies); ++i)
    {
        SCOPED_TRACE (frequencies[i]);
        EXPECT_EQ (fx::phase_delay_editor::getOffset (frequencies[i]), (int) model["phase_delay"][i]["offset"]);
        juce::Path main, reference;
        fx::phase_delay_editor::buildPaths (frequencies[i], main, reference);
        const auto got = heightsOf (main);
        const auto want = testfamily::toDoubles (model["phase_delay"][i]["main"]);
        ASSERT_EQ (got.size(), want.size());
        for (size_t k = 0; k < want.size(); ++k)
            EXPECT_NEAR (got[k], want[k], 1.0e-6) << k;
    }

    // Fixes the two ends of the offset scale as plain numbers, independent of the model: 0 at 20
    // and 49 at 20000. NaN must give offset 0, because converting NaN to an integer is undefined
    // in C++.
    EXPECT_EQ (fx::phase_delay_editor::getOffset (20.0), 0);
    EXPECT_EQ (fx::phase_delay_editor::getOffset (20000.0), 49);
    EXPECT_EQ (fx::phase_delay_editor::getOffset (std::numeric_limits<double>::quiet_NaN()), 0);

    // The up/down curve: a knee above 0.5 is the curve of 0.5; unit frame, grid and diagonal.
    using U = dynamics::updown_editor::viz;
    // The lambda returns a value, so the checks inside it have to be EXPECT: the ASSERT macros
    // need a function returning void. The knee is the last of the five parameters and the others
    // stay fixed, so a difference between curves comes from the knee.
    const auto curveOf = [] (double knee) {
        const double parameters[5] = { -40.0, 2.0, -12.0, 4.0, knee };
        juce::Path main, reference, grid;
        U::buildPaths (parameters, main, reference, grid);
        EXPECT_EQ (editorTablePoints (grid).size(), 12u);
        EXPECT_EQ (editorTablePoints (reference), (std::vector<juce::Point<float>> { { 0.0f, 1.0f }, { 1.0f, 0.0f } }));
        return editorTablePoints (main);
    };
    const auto knee08 = curveOf (0.8), knee05 = curveOf (0.5), knee01 = curveOf (0.1);
    EXPECT_EQ (knee08, knee05);
    EXPECT_NE (knee05, knee01);
    ASSERT_EQ (knee05.size(), 102u);

    // Sample and hold below 10 passes every sample; reverb of size 0 lies on the middle line.
    juce::Path held;
    fx::sampleandhold_editor::buildPath (5.0, held);
    juce::Path dummy, sine;
    // The second path, the unshifted reference, serves as the plain sine that the held curve must
    // equal point for point; the shifted first path is not needed here.
    fx::phase_delay_editor::buildPaths (20.0, dummy, sine);
    EXPECT_EQ (editorTablePoints (held), editorTablePoints (sine));
    juce::Path rooms;
    fx::reverb_editor::buildPath (0.5, 1.0, 0.0, rooms);
    // Sub-path starts are left out, so the check concerns the line ends alone.
    for (const auto& point : editorTablePoints (rooms, false))
        EXPECT_FLOAT_EQ (point.y, 0.5f);
}

TEST (NodeEditorTable, TheUpDownMeterReadsOnlyTheSamplesTheBufferHolds)
{
    struct Case { int channels, samples; float peakAt, value; float expected; };
    // A peak at sample 100 counts and one at 1400 does not, so the reading window ends between
    // them. A shorter buffer is read to its own last sample, here 63. Negative samples count by
    // magnitude, 7.0 is limited to 1, and a buffer without channels or samples gives 0.
    for (const auto& k : { Case { 1, 2048, 100, -0.6f, 0.6f }, Case { 1, 2048, 1400, 0.9f, 0.0f }, Case { 1, 64, 63, 0.5f, 0.5f },
                           Case { 1, 0, 0, 0.0f, 0.0f }, Case { 0, 0, 0, 0.0f, 0.0f }, Case { 2, 16, 3, 7.0f, 1.0f } })
    {
        juce::AudioBuffer<float> b (k.channels, k.samples);
        b.clear();
        // Writing a sample needs a channel and a sample to write to, so the empty buffers are
        // passed on as they are.
        if (k.channels > 0 && k.samples > 0)
            b.setSample (0, (int) k.peakAt, k.value);
        EXPECT_FLOAT_EQ (dynamics::updown_editor::readPeak (b), k.expected) << k.samples << " " << k.peakAt;
    }

    juce::AudioBuffer<float> bad (1, 8);
    bad.clear();
    bad.setSample (0, 2, std::numeric_limits<float>::quiet_NaN());
    // The good sample stands after the NaN on purpose: a maximum that had once taken NaN would no
    // longer compare properly, and 0.25 would be lost.
    bad.setSample (0, 3, 0.25f);
    EXPECT_FLOAT_EQ (dynamics::updown_editor::readPeak (bad), 0.25f);

    // In its box: the visualiser square centred over the handle, and the meter decays by 0.97.
    EditorInBox e ("dynamics.updown_comp");
    auto* ed = e.editor<dynamics::updown_editor>();
    ASSERT_NE (ed, nullptr);
    ASSERT_NE (ed->getObject(), nullptr) << "the editor gets the node's display-buffer slot";
    ed->setSize (358, 330);
    // The square is centred across: (358 - 282) / 2 = 38.
    EXPECT_EQ (ed->getVisualiser().getBounds(), juce::Rectangle<int> (38, 10, 282, 282));
    ed->timerCallback();
    EXPECT_FLOAT_EQ (ed->getMeterValue(), 0.0f);
}

TEST (NodeEditorTable, TheSpecNodeShowsWhatItsPositionReceives)
{
    using analyse::SpecNode;
    struct Literal { float v; const char* text; };
    for (const auto& k : { Literal { -0.75f, "-0.75f" }, Literal { 0.0f, "0.f" }, Literal { 1.0f, "1.f" }, Literal { 0.5f, "0.5f" }, Literal { -2.0f, "-2.f" } })
        EXPECT_EQ (SpecNode::toFloatLiteral (k.v), k.text);

    const float samples[] = { 0.1f, -0.75f, 0.5f, 0.2f };
    // The sample with the largest magnitude is returned with its sign, so -0.75 wins over 0.5.
    EXPECT_EQ (SpecNode::getLargestSample (samples, 4), -0.75f);
    const float tie[] = { -0.5f, 0.5f };
    EXPECT_EQ (SpecNode::getLargestSample (tie, 2), 0.5f) << "a tie gives the maximum";
    EXPECT_EQ (SpecNode::getLargestSample (nullptr, 4), 0.0f);

    registerNodeGraphComponents();
    TestNetwork t (makeNetworkTree ("net", { makeNodeTree ("analyse.specs", "s") }));
    auto* node = dynamic_cast<SpecNode*> (t.node ("s"));
    ASSERT_NE (node, nullptr);

    PlaybackSpecs specs;
    specs.sampleRate = 44100.0;
    specs.blockSize = 4;
    specs.numChannels = 2;
    node->prepare (specs);

    juce::AudioBuffer<float> block (2, 4);
    block.clear();
    // Only the first channel gets the samples; the second stays silent, so the two entries of the
    // value row can be told apart.
    block.copyFrom (0, 0, samples, 4);
    ProcessBlockData d;
    // The block holds a pointer to this array of channel pointers, so the array must live until
    // process() has returned.
    float* channels[] = { block.getWritePointer (0), block.getWritePointer (1) };
    d.data = channels;
    d.numChannels = 2;
    d.numSamples = 4;
    node->process (d);

    const auto rows = node->getTextRows();
    // Labels and values alternate, which is why the checks join neighbouring rows. The count also
    // shows that no extra pair was added for a mono node.
    ASSERT_EQ (rows.size(), 12);
    EXPECT_EQ (rows[0] + rows[1], "Channel Amount: 2\n");
    EXPECT_EQ (rows[2] + rows[3], "Samplerate: 44100 | ");
    EXPECT_EQ (rows[4] + rows[5], "Block Size: 4\n");
    EXPECT_EQ (rows[8] + rows[9], "Polyphony: false\n");
    EXPECT_EQ (rows[10] + rows[11], "Values: [ -0.75f, 0.f ]\n") << "silence is 0.f, two channels two entries";
    EXPECT_FALSE (rows.joinIntoString ("").contains ("NumActiveVoices")) << "no voices row when mono";

    node->reset();
    // reset() clears the shown samples but keeps the prepared layout, so there are still two
    // entries.
    EXPECT_EQ (node->getTextRows()[11], "[ 0.f, 0.f ]\n");

    // The box: the node registers its own component, with the dark text box.
    std::unique_ptr<juce::Component> box (NodeEditorRegistry::createComponent (node));
    auto* comp = dynamic_cast<analyse::SpecNodeComponent*> (box.get());
    ASSERT_NE (comp, nullptr);
    comp->setSize (256, 150);
    EXPECT_TRUE (comp->createText().getText().startsWith ("Channel Amount: 2"));
    const auto image = comp->createComponentSnapshot (comp->getLocalBounds(), true, 1.0f);
    // The two pixels lie on the same row, one inside the text box and one in the margin to its
    // left, so they also fix where the box begins.
    EXPECT_EQ (image.getPixelAt (14, 125).getARGB(), 0xff262626u);
    EXPECT_EQ (image.getPixelAt (6, 125).getARGB(), 0xff353535u);

    // The node's box is 256 x 150 wherever it stands (a long title widens it as any box's), and
    // the graph gives its box that size.
    EXPECT_EQ (node->getGraphBox ({ 5, 7 }), juce::Rectangle<int> (5, 7, 256, 150));
    EXPECT_EQ (ContainerComponent::getBoxSize (*node), juce::Point<int> (256, 150));
    const auto* row = editors::findEditorSize ("analyse.specs");
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (juce::Point<int> (row->width, row->height), ContainerComponent::getBoxSize (*node));
    // The title is 220 characters long, enough to ask for more than 256 px. Width may follow the
    // title, but the height must stay at 150.
    node->getValueTree().setProperty (PropertyIds::Name, juce::String::repeatedString ("long title ", 20), nullptr);
    EXPECT_GT (ContainerComponent::getBoxSize (*node).x, 256);
    EXPECT_EQ (ContainerComponent::getBoxSize (*node).y, 150);
}

TEST (NodeEditorTable, TheTempoDisplayShowsTheDurationAndBlinksAtItsPeriod)
{
    // Held by pointer so that the whole network can be destroyed in the middle of the test while
    // another editor for the same node lives on.
    auto e = std::make_unique<EditorInBox> ("control.tempo_sync");
    auto* ed = e->editor<control::TempoDisplay>();
    ASSERT_NE (ed, nullptr);
    ASSERT_NE (ed->getNode(), nullptr);
    e->setParameter ("Enabled", 0.0);
    e->setParameter ("UnsyncedTime", 250.0);

    // Off for one period, on for the next: flips only once more than 250 ms have passed.
    juce::uint32 now = 1000;
    ed->tick (now);
    EXPECT_EQ (ed->getText(), "250 ms");
    const auto first = ed->isBlinkOn();
    ed->tick (now + 100);
    EXPECT_EQ (ed->isBlinkOn(), first);
    ed->tick (now + 260);
    EXPECT_NE (ed->isBlinkOn(), first);

    // A duration of 0 flips at every tick.
    e->setParameter ("UnsyncedTime", 0.0);
    bool last = ed->isBlinkOn();
    // The times are 1 ms apart, and each of these gaps is already more than a duration of 0, so no
    // tick may leave the dot as it was.
    for (juce::uint32 t = 2000; t < 2005; ++t)
    {
        ed->tick (t);
        EXPECT_NE (ed->isBlinkOn(), last) << t;
        last = ed->isBlinkOn();
    }
    EXPECT_EQ (ed->getText(), "0 ms");

    // Painted: the rounded shade and the text area in the node's colour.
    ed->setSize (200, 40);
    const auto image = ed->createComponentSnapshot (ed->getLocalBounds(), true, 1.0f);
    EXPECT_GT (image.getPixelAt (100, 20).getAlpha(), 0);

    // Its node gone: the text stays and the dot stops.
    std::unique_ptr<juce::Component> loose (NodeEditorRegistry::createExtraEditor ("control.tempo_sync", editorTableObjectOf (e->node), nullptr));
    auto* orphan = dynamic_cast<control::TempoDisplay*> (loose.get());
    ASSERT_NE (orphan, nullptr);
    orphan->tick (5000);
    const auto text = orphan->getText();
    const auto blink = orphan->isBlinkOn();
    e.reset();
    // The editor must notice by itself that the node has gone, which a plain pointer could not do.
    // The later ticks then have to leave both the text and the dot untouched.
    EXPECT_EQ (orphan->getNode(), nullptr);
    orphan->tick (9000);
    orphan->tick (19000);
    EXPECT_EQ (orphan->getText(), text);
    EXPECT_EQ (orphan->isBlinkOn(), blink);

    // The transport display outside any engine component keeps its stop icon.
    control::TransportDisplay transport (nullptr);
    transport.timerCallback();
    EXPECT_FALSE (transport.isPlaying());
    // A 24 px icon sits with a margin of 4 in a square of 32, and the handle takes the remaining
    // 128 - 32 = 96 px. No setSize() was called, so the constructor alone must have set the size
    // and laid out the children.
    EXPECT_EQ (transport.getIconArea(), juce::Rectangle<float> (4.0f, 4.0f, 24.0f, 24.0f));
    EXPECT_EQ (transport.getDragger().getBounds(), juce::Rectangle<int> (32, 0, 96, 32));
}

} // namespace nodeflow::graphtest
