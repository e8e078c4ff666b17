#pragma once

#include "components/look_and_feel/PathFactory.h"

namespace nodeflow
{

/** The icon factory of the graph editor's node boxes ("Nodeflow"): the header's buttons and
    state icons, drawn as our own vector paths on a 100 x 100 grid.

    createPath cleans the name first (PathFactory::sanitiseId). A name the factory has no
    drawing for gives an empty path: buttons built from it show their name as text instead
    (createButtonShape), so no button is ever empty. Message thread only. */
class NodeComponentFactory : public quor::PathFactory
{
public:
    juce::String getId() const override { return "Nodeflow"; }
    juce::Path createPath (const juce::String& name) override;

    /** The drawing of the name, or a path of its first letters when there is none. */
    juce::Path createButtonShape (const juce::String& name);

private:
    /** The drawing of a cleaned name, made anew (createPath keeps each one). */
    static juce::Path createUncachedPath (const juce::String& id);
};

} // namespace nodeflow
