/*
 * Defines the names under which networks, nodes, parameters and connections are stored in value
 * trees. Code that builds, saves or reads a network uses these constants, so both directions agree
 * on the text. Changing a text makes existing stored networks unreadable under that name, while
 * renaming a constant leaves the format as it is.
 */
#pragma once

#include <juce_core/juce_core.h>

/** The tree types and property ids of node networks, in one place: stored networks use
    these exact texts. */
namespace nodeflow::PropertyIds
{
// Tree types
inline const juce::Identifier Network ("Network");
// Wraps the copies of a processor's networks in its saved state; a single network file has
// "Network" as its root instead.
inline const juce::Identifier Networks ("Networks");
inline const juce::Identifier Node ("Node");
inline const juce::Identifier Nodes ("Nodes");
inline const juce::Identifier Parameter ("Parameter");
inline const juce::Identifier Parameters ("Parameters");
inline const juce::Identifier Properties ("Properties");
inline const juce::Identifier Property ("Property");
inline const juce::Identifier ComplexData ("ComplexData");
inline const juce::Identifier Connections ("Connections");
inline const juce::Identifier Connection ("Connection");
inline const juce::Identifier ModulationTargets ("ModulationTargets");
inline const juce::Identifier SwitchTargets ("SwitchTargets");
inline const juce::Identifier SwitchTarget ("SwitchTarget");

// Network keys
inline const juce::Identifier ID ("ID");
inline const juce::Identifier Version ("Version");
inline const juce::Identifier AllowCompilation ("AllowCompilation");
inline const juce::Identifier AllowPolyphonic ("AllowPolyphonic");
inline const juce::Identifier CompileChannelAmount ("CompileChannelAmount");
inline const juce::Identifier HasTail ("HasTail");
inline const juce::Identifier SuspendOnSilence ("SuspendOnSilence");

// Node keys
inline const juce::Identifier FactoryPath ("FactoryPath");
inline const juce::Identifier Bypassed ("Bypassed");
inline const juce::Identifier Name ("Name");
inline const juce::Identifier NodeColour ("NodeColour");
inline const juce::Identifier Comment ("Comment");
inline const juce::Identifier Folded ("Folded");
inline const juce::Identifier Frozen ("Frozen");
inline const juce::Identifier ShowParameters ("ShowParameters");
inline const juce::Identifier Index ("Index");

// Parameter keys
inline const juce::Identifier MinValue ("MinValue");
inline const juce::Identifier MaxValue ("MaxValue");
inline const juce::Identifier StepSize ("StepSize");
inline const juce::Identifier SkewFactor ("SkewFactor");
inline const juce::Identifier Inverted ("Inverted");
// The property that setParameterDataFromJSON writes, with the network's undo manager.
inline const juce::Identifier Value ("Value");
inline const juce::Identifier Automated ("Automated");
inline const juce::Identifier DefaultValue ("DefaultValue");

// Connection keys
inline const juce::Identifier NodeId ("NodeId");
inline const juce::Identifier ParameterId ("ParameterId");
} // namespace nodeflow::PropertyIds
