// The script table component: which table it shows (its own, a module's slot, a registered
// one, one referred to), the widgets' source notices, its script methods and its saved curve.

#include "MidiScriptTestSupport.h"
#include "scripting/api_objects/ScriptComplexData.h"
#include "scripting/content/ScriptTable.h"
#include "scripting/content/ScriptingApiContent.h"
#include "tools/complex_data/Table.h"

namespace quor::script_table_tests
{
using F = midi_script_test::MidiScriptFixture;

ScriptTable* tableOf (JavascriptMidiProcessor& p, const juce::String& name)
{
    return dynamic_cast<ScriptTable*> (p.getScriptingContent()->getComponentWithName (name));
}

/** Records the (previous, new) pairs a widget hears. */
struct SourceLog : public ComplexDataUIBase::SourceListener
{
    void sourceHasChanged (ComplexDataUIBase* oldSource, ComplexDataUIBase* newSource) override
    {
        changes.push_back ({ oldSource, newSource });
    }

    std::vector<std::pair<ComplexDataUIBase*, ComplexDataUIBase*>> changes;
};

/** A flat curve at y: tells a table apart from the default ramp. */
void makeFlat (Table& t, float y)
{
    juce::Array<Table::GraphPoint> points;
    points.add ({ 0.0f, y, 0.5f });
    points.add ({ 1.0f, y, 0.5f });
    t.setGraphPoints (points, 2, true);
}

TEST (ScriptTable, ItShowsItsOwnTableAModulesSlotOrNoneAndRebindsOnItsProperties)
{
    F f (midi_script_test::makeActionScript ("const var T = Content.addTable(\"T\", 10, 20);\n"
                                             "Out.atHalf = T.getTableValue(0.5);"),
         midi_script_test::Host::rootChain);

    auto* t = tableOf (*f.script, "T");
    ASSERT_NE (t, nullptr);
    EXPECT_EQ (t->getObjectName().toString(), "ScriptTable");
    EXPECT_EQ (t->getBoundData(), t->getOwnData()) << "no processorId, nothing registered";
    EXPECT_EQ ((int) t->getPropertyValueAt (ScriptComponent::width), 100);
    EXPECT_EQ ((int) t->getPropertyValueAt (ScriptComponent::height), 50);
    EXPECT_TRUE (t->isPropertyHidden ("max") && t->isPropertyHidden ("parameterId") && t->isPropertyHidden ("automationID"));

    SampleLookupTable fresh;
    EXPECT_DOUBLE_EQ ((double) f.outValue ("atHalf"), (double) fresh.getInterpolatedValue (0.5, juce::dontSendNotification));

    // A module with two tables: tableIndex 1 binds the second one.
    auto* other = f.addScript ("Other", midi_script_test::makeActionScript());
    auto* first = dynamic_cast<SampleLookupTable*> (other->getTable (0));
    auto* second = dynamic_cast<SampleLookupTable*> (other->getTable (1));
    ASSERT_TRUE (first != nullptr && second != nullptr);
    makeFlat (*second, 0.25f);

    SourceLog widgetA, widgetB;
    t->addSourceListener (&widgetA);
    t->addSourceListener (&widgetB);

    t->handlePropertyChange ("processorId", "Other", juce::dontSendNotification);
    EXPECT_EQ (t->getBoundData(), first);
    t->handlePropertyChange ("tableIndex", 1, juce::dontSendNotification);
    EXPECT_EQ (t->getBoundData(), second);
    EXPECT_NEAR (t->getTableValue (0.7), 0.25, 1.0e-3);

    ASSERT_EQ (widgetA.changes.size(), 2u);
    EXPECT_EQ (widgetA.changes[1], std::make_pair (static_cast<ComplexDataUIBase*> (first), static_cast<ComplexDataUIBase*> (second)));
    EXPECT_EQ (widgetB.changes, widgetA.changes);

    // The same object again announces nothing.
    t->rebindData();
    EXPECT_EQ (widgetA.changes.size(), 2u);

    // A slot the module cannot have: no data (no fall back to the own table), 0 read.
    t->handlePropertyChange ("tableIndex", 1000, juce::dontSendNotification);
    EXPECT_EQ (t->getBoundData(), nullptr);
    EXPECT_EQ (t->getTableValue (0.5), 0.0);
    EXPECT_EQ (t->getNumDataObjects (0), 1);
    EXPECT_EQ (t->getTable (0), nullptr);

    // Without a processorId it is its own table again.
    t->handlePropertyChange ("processorId", " ", juce::dontSendNotification);
    EXPECT_EQ (t->getBoundData(), t->getOwnData());

    t->removeSourceListener (&widgetA);
    t->removeSourceListener (&widgetB);
}

TEST (ScriptTable, RegisterAtParentReferToDataAndConnectToOtherTable)
{
    F f (midi_script_test::makeActionScript ("const var T = Content.addTable(\"T\", 0, 0);\n"
                                             "const var data = T.registerAtParent(2);\n"
                                             "Out.numPoints = data.getTablePointsAsArray().length;\n"
                                             "Out.index = T.get(\"tableIndex\");"),
         midi_script_test::Host::rootChain);

    auto* t = tableOf (*f.script, "T");
    ASSERT_NE (t, nullptr);

    // The module's slot 2 is now the component's own table, and the component uses it there.
    EXPECT_EQ (f.script->getTable (2), t->getOwnData());
    EXPECT_EQ (t->getBoundData(), t->getOwnData());
    EXPECT_EQ ((int) f.outValue ("index"), 2);
    EXPECT_EQ ((int) f.outValue ("numPoints"), 2) << "a script table object of slot 2 (the default ramp)";

    auto* other = f.addScript ("Other", midi_script_test::makeActionScript ("const var U = Content.addTable(\"U\", 0, 0);"));
    auto* otherFirst = other->getTable (0);
    auto* otherSecond = other->getTable (1);

    // A script table object of another module: its holder and its slot.
    t->referToData (juce::var (new ScriptingObjects::ScriptTableData (other, 1)));
    EXPECT_EQ (t->getBoundData(), otherSecond);
    EXPECT_EQ ((int) t->getPropertyValueAt (ScriptTable::tableIndex), 1);

    // -1: back to processorId (none here), that is the own table.
    t->referToData (-1);
    EXPECT_EQ (t->getBoundData(), t->getOwnData());

    // Another table component: whatever it shows.
    auto* u = tableOf (*other, "U");
    ASSERT_NE (u, nullptr);
    t->referToData (juce::var (u));
    EXPECT_EQ (t->getBoundData(), u->getOwnData());
    t->referToData (-1);

    // A data object of another type still binds its holder (no error reaches the script).
    t->referToData (juce::var (new ScriptingObjects::ScriptSliderPackData (other, 0)));
    EXPECT_EQ (t->getBoundData(), otherFirst);
    t->referToData (-1);

    // Values that name no data change nothing.
    for (const auto& v : { juce::var (5), juce::var ("Other"), juce::var() })
    {
        t->referToData (v);
        EXPECT_EQ (t->getBoundData(), t->getOwnData());
    }

    // connectToOtherTable stores only; applying the two properties binds.
    t->connectToOtherTable ("Other", 1);
    EXPECT_EQ (t->getBoundData(), t->getOwnData());
    EXPECT_EQ (t->getPropertyValueAt (ScriptComponent::processorId).toString(), "Other");
    t->initPropertyFromTreeOrDefault (ScriptComponent::processorId);
    t->initPropertyFromTreeOrDefault (ScriptTable::tableIndex);
    EXPECT_EQ (t->getBoundData(), otherSecond);
}

TEST (ScriptTable, ItsCurveTravelsInItsStateAndAStateWithoutDataResetsIt)
{
    F f (midi_script_test::makeActionScript ("const var T = Content.addTable(\"T\", 0, 0);"));
    auto* t = tableOf (*f.script, "T");
    ASSERT_NE (t, nullptr);
    auto* own = dynamic_cast<SampleLookupTable*> (t->getOwnData());
    makeFlat (*own, 0.3f);

    const auto state = t->saveToValueTree();
    EXPECT_EQ (state.getType().toString(), "Control");
    EXPECT_EQ (state["data"].toString(), own->exportData());

    own->reset();
    t->loadFromValueTree (state);
    EXPECT_NEAR (own->getInterpolatedValue (0.6, juce::dontSendNotification), 0.3f, 1.0e-3f);

    auto withoutData = state.createCopy();
    withoutData.removeProperty ("data", nullptr);
    t->loadFromValueTree (withoutData);
    SampleLookupTable fresh;
    EXPECT_EQ (own->exportData(), fresh.exportData());

    // Curve edits never run the control callback; the value stays the base's.
    EXPECT_EQ ((int) t->getValue(), 0);

    // setSnapValues and the popup function are stored whatever they are.
    t->setSnapValues (juce::var ("not an array"));
    EXPECT_EQ (t->getSnapValues().toString(), "not an array");
}

} // namespace quor::script_table_tests
