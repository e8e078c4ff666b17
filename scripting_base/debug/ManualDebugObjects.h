#pragma once

#include "scripting_base/debug/DebugInformation.h"

namespace quor
{

/** The debugger's description of the graphics object "g" that paint routines receive:
    no children, listed for autocomplete only. */
class ManualGraphicsObject : public DebugableObjectBase
{
public:
    juce::Identifier getObjectName() const override { return "Graphics"; }
    juce::Identifier getInstanceName() const override { return "g"; }
    int getTypeNumber() const override { return 0; }
    bool isWatchable() const override { return false; }
};

/** The debugger's description of the "event" object of mouse callbacks: its 20
    properties with their types and descriptions, for autocomplete. */
class ManualEventObject : public DebugableObjectBase
{
public:
    juce::Identifier getObjectName() const override { return "event"; }
    juce::Identifier getInstanceName() const override { return "event"; }
    int getTypeNumber() const override { return DebugInformation::Constant; }
    bool isWatchable() const override { return false; }

    int getNumChildElements() const override;
    DebugInformationBase* getChildElement (int index) override;
    DebugInformationBase* getChildElementByName (const juce::Identifier& id) override;
    void getAllConstants (juce::Array<juce::Identifier>& names) const override;
};

} // namespace quor
