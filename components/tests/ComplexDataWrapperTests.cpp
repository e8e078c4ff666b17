// Script tables and slider packs on the interface: the editors on the components' bound
// data, their colours, snap values and popup texts, and the slider pack's range and widths.

#include "ScriptDisplayTestSupport.h"
#include "components/script_display/ComplexDataWrappers.h"
#include "scripting/content/ScriptAudioWaveform.h"
#include "scripting/content/ScriptSliderPack.h"
#include "tools/complex_data/MultiChannelAudioBuffer.h"
#include "tools/complex_data/MultiChannelAudioBufferDisplay.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "ToneFileTestSupport.h"
#include "scripting/content/ScriptTable.h"
#include "components/look_and_feel/GlobalQuorLookAndFeel.h"
#include "components/look_and_feel/ScriptedForwardingLookAndFeel.h"
#include "core/processors/EffectProcessorChain.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ProcessorWithExternalData.h"
#include "core/tests/SynthTestProcessors.h"
#include "tools/complex_data/SliderPack.h"
#include "tools/complex_data/SliderPackData.h"
#include "tools/complex_data/Table.h"

namespace quor
{
namespace script_display_tests
{
namespace
{
// Follows one table from script to editor: the bound data, bounds and snap values first, then the
// popup text in its three forms (script function, editor default, bent curve), and last a real
// mouse drag whose result is read back from the table.
TEST (ComplexDataWrappers, AScriptTableIsEditedByATableEditorOnItsBoundTable)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d ("const var T = Content.addTable(\"T\", 0, 0);\n"
               "T.set(\"width\", 200); T.set(\"height\", 120);\n"
               "T.setSnapValues([0.25, 0.5, 0.75]);\n"
               "inline function popup(x, y) { return \"at \" + Math.round(x * 100); }\n"
               "T.setTablePopupFunction(popup);\n");
    auto* wrapper = dynamic_cast<W::TableWrapper*> (d.wrapper ("T"));
    ASSERT_NE (wrapper, nullptr);
    auto* editor = wrapper->getEditor();
    auto* table = dynamic_cast<ScriptTable*> (d.component ("T"));
    // Compares pointers, so the editor has to work on the very table the component is bound to.
    // The curve checks at the end rely on this: they read the component's table after dragging in
    // the editor.
    ASSERT_EQ (editor->getEditedTable(), table->getBoundData());
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 200, 120));

    // The snap values reached the editor: 96 px of 200 snaps to the 0.5 line.
    const auto area = editor->getTableArea();
    // The expectation is computed from the table area and not written as 100, so it holds whatever
    // inset the editor gives that area.
    EXPECT_FLOAT_EQ (editor->snapX (area.getX() + area.getWidth() * 0.48f), area.getX() + area.getWidth() * 0.5f);

    // The script's popup text while it can run; the editor's default text without it.
    EXPECT_EQ (wrapper->getPopupTextFor (0.427f, 0.5f), "at 43");
    wrapper->pointDragStarted ({ 50, 60 }, 0.5f, 0.25f);
    EXPECT_EQ (wrapper->getValuePopupText(), "at 50");
    // The second rectangle is the component's place, whose origin is added to the drag point. In x
    // that gives 10 + 50 = 60. In y the sum is 10 + 60 = 70 and the popup sits 20 above it, at 50.
    EXPECT_EQ (wrapper->getValuePopupPosition ({ 10, 10, 200, 120 }), juce::Point<int> (60, 50));
    wrapper->pointDragEnded();

    // A number in place of a function leaves no callable object, and that is the state the wait
    // looks for before the default text is compared.
    ASSERT_TRUE (d.runAndWait ("T.setTablePopupFunction(0);", [&] { return ! table->getTablePopupFunction().isObject(); }));
    EXPECT_EQ (wrapper->getPopupTextFor (0.5f, 0.25f), editor->getPopupText (0.5f, 0.25f));

    // A bent curve shows its value in percent at the mouse position, taken to the nearest integer.
    wrapper->curveChanged ({ 30, 40 }, 0.427f);
    EXPECT_EQ (wrapper->getValuePopupText(), "43%");
    // For a curve the popup sits right at the mouse, with no lift: 10 + 30 = 40 and 10 + 40 = 50.
    EXPECT_EQ (wrapper->getValuePopupPosition ({ 10, 10, 200, 120 }), juce::Point<int> (40, 50));

    // A right-button drag upwards over the one segment bends it: the popup tells the
    // table's new curve.
    const auto curveBefore = dynamic_cast<Table*> (table->getBoundData())->getGraphPoints().getLast().curve;
    const juce::Point<float> start (100.0f, 60.0f);
    const auto right = juce::ModifierKeys::rightButtonModifier;
    // The drag goes up in two steps of 12 pixels from y = 60 and so ends at y = 36, the height
    // expected for the popup below. The start point is passed with each event as the mouse-down
    // position.
    editor->mouseDown (eventWithMods (*editor, start, start, right));
    editor->mouseDrag (eventWithMods (*editor, start.translated (0.0f, -12.0f), start, right, true));
    editor->mouseDrag (eventWithMods (*editor, start.translated (0.0f, -24.0f), start, right, true));
    editor->mouseUp (eventWithMods (*editor, start.translated (0.0f, -24.0f), start, {}, true));
    const auto curveAfter = dynamic_cast<Table*> (table->getBoundData())->getGraphPoints().getLast().curve;
    EXPECT_NE (curveAfter, curveBefore);
    // The text is derived from the table's new curve and not from a fixed number, so the test ties
    // popup and data together without depending on how strongly a drag bends the segment.
    EXPECT_EQ (wrapper->getValuePopupText(), juce::String (juce::roundToInt (curveAfter * 100.0f)) + "%");
    EXPECT_EQ (wrapper->getValuePopupPosition ({ 0, 0, 200, 120 }), juce::Point<int> (100, 36));
}

// Takes three snapshots of the same editor and compares one pixel near the corner: as built, with
// bgColour set, and with customColours switched on as well.
TEST (ComplexDataWrappers, BgColourAloneLeavesTheTableEditorAsItWas)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d ("const var T = Content.addTable(\"T\", 0, 0);\n"
               "T.set(\"width\", 100); T.set(\"height\", 60);\n");
    auto* editor = dynamic_cast<W::TableWrapper*> (d.wrapper ("T"))->getEditor();
    const auto before = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

    // Waits until the colour is registered on the editor. The unchanged pixel afterwards then
    // means that the painting ignores the colour, not that it has yet to arrive.
    ASSERT_TRUE (d.runAndWait ("T.set(\"bgColour\", 0xFFFF0000);",
                               [&] { return editor->findColour (TableEditor::bgColour) == juce::Colour (0xFFFF0000); }));
    const auto withBg = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (withBg.getPixelAt (5, 5), before.getPixelAt (5, 5));

    // With customColours on, the editor draws in the component's colours.
    ASSERT_TRUE (d.runAndWait ("T.set(\"customColours\", true);", [&] { return editor->isUsingFlatDesign(); }));
    const auto custom = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (custom.getPixelAt (5, 5), juce::Colour (0xFFFF0000));
}

// Checks that the range, the slider borders and the colours set by the script reach the sliders of
// the pack, with the component using its own data and no module bound.
TEST (ComplexDataWrappers, ASliderPackTakesTheRangeTheWidthsAndTheColours)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d ("const var S = Content.addSliderPack(\"S\", 0, 0);\n"
               "S.set(\"sliderAmount\", 3); S.set(\"width\", 300); S.set(\"height\", 100);\n"
               "S.set(\"min\", -1); S.set(\"max\", 1); S.set(\"stepSize\", 0.5);\n");
    auto* wrapper = dynamic_cast<W::SliderPackWrapper*> (d.wrapper ("S"));
    ASSERT_NE (wrapper, nullptr);
    auto* pack = wrapper->getSliderPack();
    auto* sp = dynamic_cast<ScriptSliderPack*> (d.component ("S"));
    ASSERT_EQ (pack->getData(), sp->getSliderPackData());
    // The loop below indexes sliders 0 to 2, so the count is waited for and asserted first.
    ASSERT_TRUE (test::pumpUntil ([&] { return pack->getNumSliders() == 3; }));

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (pack->getSlider (i)->getMinimum(), -1.0);
        EXPECT_EQ (pack->getSlider (i)->getMaximum(), 1.0);
        EXPECT_EQ (pack->getSlider (i)->getInterval(), 0.5);
    }

    // The width array of count + 1 borders places the sliders.
    ASSERT_TRUE (d.runAndWait ("S.setWidthArray([0, 0.5, 0.75, 1.0]);", [&] { return pack->getSlider (1)->getX() >= 149; }));
    EXPECT_NEAR (pack->getSlider (1)->getX(), 150, 1);
    EXPECT_NEAR (pack->getSlider (2)->getX(), 225, 1);

    // bgColour alone waits for one of the other colours.
    const auto bgBefore = pack->findColour (juce::Slider::backgroundColourId);
    // The tooltip set after it marks that the change has been delivered.
    ASSERT_TRUE (d.runAndWait ("S.set(\"bgColour\", 0xFF0000FF); S.set(\"tooltip\", \"marked\");",
                               [&] { return pack->getTooltip() == "marked"; }));
    EXPECT_EQ (pack->findColour (juce::Slider::backgroundColourId), bgBefore);
    // Setting itemColour brings the waiting bgColour along: the background turns to the blue set
    // in the previous step, while the new green goes to the thumb.
    ASSERT_TRUE (d.runAndWait ("S.set(\"itemColour\", 0xFF00FF00);",
                               [&] { return pack->findColour (juce::Slider::backgroundColourId) == juce::Colour (0xFF0000FF); }));
    EXPECT_EQ (pack->findColour (juce::Slider::thumbColourId), juce::Colour (0xFF00FF00));
}


/** An effect with two slider packs of its own. */
struct PackFx : public test::TestGainFx,
                public ProcessorWithStaticExternalData
{
    // The test binds to index 1, the second pack, so a binding that ignored SliderPackIndex and
    // took the first one would fail the pointer comparison.
    PackFx (MainController* mc, const juce::String& id) : test::TestGainFx (mc, id), ProcessorWithStaticExternalData (mc, 0, 2) {}
};

// A bound pack belongs to the module, so min, max and stepSize of the component must not overwrite
// its range. The test checks this at construction, after a later change by the script, and once
// the binding is removed.
TEST (ComplexDataWrappers, ASliderPackBoundToAModuleKeepsTheModulesRange)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    PackFx* fx = nullptr;
    Display d ("const var S = Content.addSliderPack(\"S\", 0, 0);\n"
               "S.set(\"processorId\", \"Packs\"); S.set(\"SliderPackIndex\", 1);\n"
               "S.set(\"min\", -1); S.set(\"max\", 1); S.set(\"stepSize\", 0.5);\n",
               false, [&] (Display& display) {
                   fx = new PackFx (&display.mc, "Packs");
                   // The range 0 to 10 shares neither end with the script's -1 to 1, so a leak
                   // from the component would show in the minimum as well as in the maximum.
                   fx->getSliderPack (1)->setRange (0.0, 10.0, 1.0);
                   display.mc.getMainSynthChain()->getEffectChain()->getHandler()->add (fx, nullptr);
               });

    auto* wrapper = dynamic_cast<W::SliderPackWrapper*> (d.wrapper ("S"));
    ASSERT_NE (wrapper, nullptr);
    auto* pack = wrapper->getSliderPack();
    // Both the editor and the module have to point to the same data object. Otherwise the range
    // checks below could pass on two unrelated packs.
    ASSERT_EQ (pack->getData(), fx->getSliderPack (1)) << "the editor shows the module's data";
    ASSERT_GT (pack->getNumSliders(), 0);

    // Looks at the data and at the sliders, since a script range could be applied to the sliders
    // alone and leave the module's data untouched.
    auto expectModuleRange = [&]
    {
        EXPECT_EQ (fx->getSliderPack (1)->getRange(), juce::Range<double> (0.0, 10.0));

        for (int i = 0; i < pack->getNumSliders(); ++i)
        {
            EXPECT_EQ (pack->getSlider (i)->getMinimum(), 0.0);
            EXPECT_EQ (pack->getSlider (i)->getMaximum(), 10.0);
        }
    };

    expectModuleRange();

    // A range set by the script later changes nothing either.
    ASSERT_TRUE (d.runAndWait ("S.set(\"max\", 4); S.set(\"tooltip\", \"marked\");", [&] { return pack->getTooltip() == "marked"; }));
    expectModuleRange();

    // Unbound again, the component's own data takes the script's range.
    auto* sp = dynamic_cast<ScriptSliderPack*> (d.component ("S"));
    // All three conditions are needed: the data has been swapped, there is a slider to index, and
    // the new maximum has arrived.
    ASSERT_TRUE (d.runAndWait ("S.set(\"processorId\", \"\"); S.set(\"max\", 2);",
                               [&] { return pack->getData() == sp->getSliderPackData() && pack->getNumSliders() > 0
                                            && pack->getSlider (0)->getMaximum() == 2.0; }));
    // The script set min to -1 while the module was bound. The value had no effect then but was
    // kept, and it applies now.
    EXPECT_EQ (pack->getSlider (0)->getMinimum(), -1.0);
}


/** A sampler mode that records what the wrapper asks of it. */
struct RecordingSamplerMode : public W::AudioWaveformWrapper::SamplerMode
{
    // Both overrides just log their argument, in call order, and do nothing to a display.
    void setSoundIndex (int n) override { indexes.add (n); }
    void showSound (int n) override { shown.add (n); }

    // Static because the wrapper receives the mode through a unique_ptr from the factory and the
    // test holds no pointer to it. The lists therefore outlive each object and have to be cleared
    // before use.
    static juce::Array<int> indexes, shown;
};

juce::Array<int> RecordingSamplerMode::indexes, RecordingSamplerMode::shown;

// Covers the choice between sampler and audio-file display, which is made by the factory, and then
// the two calls a sampler mode receives: setSoundIndex for the index to follow, and showSound for
// a sound that has to be displayed.
TEST (ComplexDataWrappers, AWaveformOfASamplerShowsTheSamplersSoundsByIndex)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // The factory stands in for the front end's: the module named "Sampled" counts as a sampler.
    RecordingSamplerMode::indexes.clear();
    RecordingSamplerMode::shown.clear();
    W::AudioWaveformWrapper::SamplerMode::setFactory ([] (Processor* module, const juce::String& name,
                                                          std::unique_ptr<AudioDisplayComponent>& widget)
                                                          -> std::unique_ptr<W::AudioWaveformWrapper::SamplerMode>
    {
        // The null test comes first because it guards the call to getId. Returning null leaves the
        // widget untouched and means that the wrapper is not in sampler mode.
        if (module == nullptr || module->getId() != "Sampled")
            return nullptr;

        // The factory has two results: the widget, handed back through the reference, and the mode
        // as the return value. The name prefix lets the test recognise this widget later.
        widget = std::make_unique<MultiChannelAudioBufferDisplay>();
        widget->setName ("sampler:" + name);
        return std::make_unique<RecordingSamplerMode>();
    });
    // Used as a scope guard: a shared_ptr runs its deleter even for a null pointer. It is declared
    // before the Display, so the factory is reset after the Display is destroyed, and also when an
    // ASSERT leaves the test early.
    std::shared_ptr<void> resetFactory (nullptr, [] (void*) { W::AudioWaveformWrapper::SamplerMode::setFactory ({}); });

    Display d ("const var W = Content.addAudioWaveform(\"W\", 0, 0);\n"
               "W.set(\"processorId\", \"Sampled\"); W.set(\"sampleIndex\", 2);\n"
               "const var F = Content.addAudioWaveform(\"F\", 0, 120);\n"
               "F.set(\"processorId\", \"Other\");\n",
               false, [&] (Display& display) {
                   auto* chain = display.mc.getMainSynthChain()->getEffectChain()->getHandler();
                   // Both modules are the same plain gain effect. Their ids alone decide which one
                   // the factory accepts.
                   chain->add (new test::TestGainFx (&display.mc, "Sampled"), nullptr);
                   chain->add (new test::TestGainFx (&display.mc, "Other"), nullptr);
               });

    auto* sampled = dynamic_cast<W::AudioWaveformWrapper*> (d.wrapper ("W"));
    auto* other = dynamic_cast<W::AudioWaveformWrapper*> (d.wrapper ("F"));
    ASSERT_NE (sampled, nullptr);
    ASSERT_NE (other, nullptr);
    EXPECT_TRUE (sampled->isSamplerMode());
    EXPECT_EQ (sampled->getAudioDisplay()->getName(), "sampler:W") << "the sampler's widget, named after the component";
    EXPECT_FALSE (other->isSamplerMode()) << "another module keeps the audio-file display";
    EXPECT_NE (other->getDisplay(), nullptr);

    // sampleIndex 2: kept to and shown once, however often the properties are applied again.
    EXPECT_EQ (sampled->getLastShownSoundIndex(), 2);
    EXPECT_EQ (RecordingSamplerMode::indexes.getLast(), 2);
    // Compares the whole list, so a second showing of the same sound would fail here. For the
    // followed index just the last entry is checked, which allows repeated calls.
    EXPECT_EQ (RecordingSamplerMode::shown, juce::Array<int> ({ 2 }));
    sampled->applyProperty (ScriptAudioWaveform::sampleIndex, 2);
    EXPECT_EQ (RecordingSamplerMode::shown, juce::Array<int> ({ 2 }));

    // -1 follows the last played sound (nothing shown by index); back to 2 shows it again only
    // if it differs from the last shown index, 0 does.
    auto* w = dynamic_cast<ScriptAudioWaveform*> (d.component ("W"));
    // The mode is told about -1, but showSound isn't called, so the list still holds the single 2.
    ASSERT_TRUE (d.runAndWait ("W.set(\"sampleIndex\", -1);", [&] { return RecordingSamplerMode::indexes.getLast() == -1; }));
    EXPECT_EQ (RecordingSamplerMode::shown, juce::Array<int> ({ 2 }));
    ASSERT_TRUE (d.runAndWait ("W.set(\"sampleIndex\", 0);", [&] { return RecordingSamplerMode::shown.getLast() == 0; }));
    EXPECT_EQ (sampled->getLastShownSoundIndex(), 0);
    EXPECT_EQ ((int) w->getPropertyValueAt (ScriptAudioWaveform::sampleIndex), 0);

    // The mode stays what it was at construction.
    ASSERT_TRUE (d.runAndWait ("W.set(\"processorId\", \"Other\");",
                               [&] { return w->getPropertyValueAt (ScriptComponent::processorId).toString() == "Other"; }));
    // The property now names a module that the factory would refuse, yet the wrapper keeps its
    // sampler mode.
    EXPECT_TRUE (sampled->isSamplerMode());
}

// Compares two waveforms, one with a script look-and-feel and one without, by the look-and-feel
// object the thumbnail uses and by the displayGain it ends up with.
TEST (ComplexDataWrappers, AnAudioWaveformsThumbnailTakesTheScriptLookAndFeelAndAsksItForItsOptions)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    using LocalLaf = ScriptingObjects::ScriptedLookAndFeel::LocalLaf;

    Display d ("const var l = Content.createLocalLookAndFeel();\n"
               "l.registerFunction(\"getThumbnailRenderOptions\", function(obj) { obj.displayGain = 2.5; return obj; });\n"
               "const var W = Content.addAudioWaveform(\"W\", 0, 0);\nW.setLocalLookAndFeel(l);\n"
               "const var Plain = Content.addAudioWaveform(\"Plain\", 0, 0);\n",
               false, [] (Display& display) { GlobalQuorLookAndFeel::getGlobalFor (display.mc); });

    auto* wrapper = dynamic_cast<W::AudioWaveformWrapper*> (d.wrapper ("W"));
    ASSERT_NE (wrapper, nullptr);
    auto* thumb = wrapper->getDisplay()->getThumbnail();
    ASSERT_NE (thumb, nullptr);
    auto* laf = dynamic_cast<LocalLaf*> (&thumb->getLookAndFeel());
    ASSERT_NE (laf, nullptr) << "the thumbnail draws through the component's script look-and-feel";
    EXPECT_EQ (laf, &wrapper->getDisplay()->getLookAndFeel()) << "the one the wrapper set on its widget";
    EXPECT_EQ (thumb->getRenderOptions().displayGain, 2.5f) << "the look-and-feel change asked the script for the options";

    // Without one of its own: the controller's global look-and-feel (the framework's, which
    // implements the thumbnail's drawing), although the display around it has another.
    auto* plainDisplay = dynamic_cast<W::AudioWaveformWrapper*> (d.wrapper ("Plain"))->getDisplay();
    auto* plain = plainDisplay->getThumbnail();
    EXPECT_EQ (&plain->getLookAndFeel(), d.mc.getGlobalLookAndFeel());
    // A JUCE component without a look-and-feel of its own takes its parent's. As the display has a
    // different one here, the thumbnail can't have inherited the global one from it.
    EXPECT_NE (&plainDisplay->getLookAndFeel(), d.mc.getGlobalLookAndFeel());
    EXPECT_EQ (plain->getRenderOptions().displayGain, 1.0f) << "no script function: the defaults";
}

// Runs the whole path with a real file and a real window: load a tone, see its outline drawn, drag
// the right handle with mouse events, and read the new range from component and buffer.
TEST (ComplexDataWrappers, AnAudioWaveformShowsItsFileAndItsRangeHandlesWriteTheRange)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    const test::ToneFile tone ("waveform-wrapper");

    if (! tone.made)
        GTEST_SKIP() << "no sox";

    Display d ("const var W = Content.addAudioWaveform(\"W\", 0, 0);\n"
               "W.set(\"width\", 400); W.set(\"height\", 100);\n"
               "W.set(\"bgColour\", 0xFF000000); W.set(\"itemColour\", 0xFF00FF00); W.set(\"itemColour2\", 0xFF00FF00);\n"
               "W.set(\"showFileName\", false); W.set(\"tooltip\", \"tone\");\n");
    // The mouse events below are sent through the window's peer, which exists just while the
    // component is on the desktop.
    d.cc->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    d.cc->setVisible (true);
    // Declared after the Display, so it runs first on the way out and takes the window down while
    // the content component still exists.
    std::shared_ptr<void> offDesktop (nullptr, [&d] (void*) { d.cc->removeFromDesktop(); });

    auto* wrapper = dynamic_cast<W::AudioWaveformWrapper*> (d.wrapper ("W"));
    ASSERT_NE (wrapper, nullptr) << "audio waveforms have their own wrapper";
    auto* display = wrapper->getDisplay();
    auto* w = dynamic_cast<ScriptAudioWaveform*> (d.component ("W"));
    ASSERT_EQ (display->getBuffer(), w->getAudioBuffer());
    EXPECT_EQ (display->getBounds(), juce::Rectangle<int> (0, 0, 400, 100));
    EXPECT_EQ (display->getTooltip(), "tone");
    EXPECT_EQ (display->findColour (0), juce::Colour (0xFF000000));
    EXPECT_EQ (display->getThumbnail()->findColour (1), juce::Colour (0xFF00FF00));

    auto* buffer = w->getAudioBuffer();
    // The provider has to be set before loading: the string given to the buffer is a file path,
    // which the provider resolves.
    buffer->setProvider (new test::AbsoluteFileProvider());
    ASSERT_TRUE (buffer->fromBase64String (tone.wav.getFullPathName()));
    ASSERT_EQ (buffer->getTotalRange().getLength(), 44100);
    // The loop starts out as long as the file, so shortening the range has to shorten the loop
    // too.
    buffer->setLoopRange ({ 0, 44100 });

    // On screen: the outline of the sine in the item colour across the width, black elsewhere.
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        const auto shot = display->createComponentSnapshot (display->getLocalBounds(), true, 1.0f);
        int columnsWithWave = 0;

        for (int x = 20; x < 380; x += 20)
        {
            bool green = false;

            for (int y = 0; y < 100 && ! green; ++y)
                green = shot.getPixelAt (x, y).getGreen() > 0x80 && shot.getPixelAt (x, y).getRed() < 0x40;

            columnsWithWave += green ? 1 : 0;
        }

        return columnsWithWave == 18 && shot.getPixelAt (200, 2).getGreen() < 0x40;
    }, 10000)) << "the waveform outline is drawn";

    // Dragging the range's right handle to the middle writes the range; the loop stays inside.
    auto* area = display->getSampleArea (0);
    ASSERT_NE (area, nullptr);
    // The area has to span nearly all of the 400 pixels before the drag, since the expected result
    // assumes that one pixel stands for 44100 / 400 samples.
    ASSERT_TRUE (test::pumpUntil ([&] { return area->getWidth() >= 398; }));
    auto& edge = area->getRightEdge();
    auto& peer = *d.cc->getPeer();
    const auto src = juce::MouseInputSource::InputSourceType::mouse;
    // Positions in the window, taken before the edge starts moving with the drag.
    const auto edgeOrigin = d.cc->getLocalPoint (&edge, juce::Point<int>());
    auto at = [edgeOrigin] (juce::Point<int> p) { return (edgeOrigin + p).toFloat(); };
    const auto grab = edge.getLocalBounds().getCentre();
    const auto t = juce::Time::currentTimeMillis();
    // An event without a button first moves the mouse onto the handle, then the press follows at
    // the same place. The time stamps rise from event to event, with the release at t + 400 after
    // the last drag at t + 201.
    peer.handleMouseEvent (src, at (grab), {}, 0.0f, 0.0f, t);
    peer.handleMouseEvent (src, at (grab), juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, t + 1);

    // Ten steps of 20 pixels take the handle 200 pixels to the left, half of the width.
    for (int dx = 20; dx <= 200; dx += 20)
        peer.handleMouseEvent (src, at (grab.translated (-dx, 0)), juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, t + 1 + dx);

    peer.handleMouseEvent (src, at (grab.translated (-200, 0)), {}, 0.0f, 0.0f, t + 400);

    const int end = w->getRangeEnd();
    EXPECT_EQ (w->getRangeStart(), 0);
    // Half of 44100 is 22050. The tolerance is three pixels' worth of samples: 44100 / 400 is 110
    // in integer division, times 3 gives 330.
    EXPECT_NEAR (end, 22050, 44100 / 400 * 3) << "the middle of 400 pixels";
    EXPECT_EQ (buffer->getCurrentRange().getEnd(), end);
    EXPECT_LE (buffer->getLoopRange().getEnd(), end);
    EXPECT_GE (buffer->getLoopRange().getStart(), 0);

    // enableRange hides the handles; enabled off disables the area alone.
    ASSERT_TRUE (d.runAndWait ("W.set(\"enableRange\", false);", [&] { return ! area->isAreaEnabled(); }));
    ASSERT_TRUE (d.runAndWait ("W.set(\"enabled\", false);", [&] { return ! area->isEnabled(); }));
    // A JUCE component also reports itself disabled when its parent is. The display being enabled
    // shows that the area was switched off itself.
    EXPECT_TRUE (display->isEnabled());
}

} // namespace
} // namespace script_display_tests
} // namespace quor
