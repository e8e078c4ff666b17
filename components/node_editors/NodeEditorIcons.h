#pragma once

#include "components/look_and_feel/PathFactory.h"

namespace nodeflow
{

/** The icons of the connection rows of the parameter panel: "delete" (a cross), "goto" (an
    arrow into a box), "local" (a cable between two plugs) and "search" (a magnifier). Drawn
    here from lines and circles. Message thread only, like every PathFactory. */
class ConnectionIcons : public quor::PathFactory
{
public:
    juce::String getId() const override { return "Connection Icons"; }
    juce::Path createPath (const juce::String& id) override;
};

namespace parameter::ui
{

/** The icons of the parameter-list editors, asked for by name: "add", "delete", "local",
    "drag", "edit". Every request records all five names, in this order, in `ids`. */
class Factory : public quor::PathFactory
{
public:
    juce::String getId() const override { return "Parameter Icons"; }
    juce::Path createPath (const juce::String& id) override;

    static const juce::StringArray& getIconIds();
};

} // namespace parameter::ui
} // namespace nodeflow
