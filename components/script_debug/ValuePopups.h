#pragma once

#include "scripting/content/ScriptComponent.h"
#include "scripting_base/debug/ComponentWithPreferredSize.h"
#include "tools/events/PooledUIUpdater.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quor
{

/** A value's text, centred; a click on an array or object opens its "JSON Viewer" (600 x
    400) in the root popup of the enclosing floating tile. Preferred size 128 x 32. Message
    thread only. */
class SimpleVarBody : public ComponentWithPreferredSize,
                      public juce::Component
{
public:
    explicit SimpleVarBody (const juce::var& v);

    int getPreferredHeight() const override { return 32; }
    int getPreferredWidth() const override { return 128; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

    /** The object's debug name for a debuggable object, else the value's text, cut as
        cutValueForDisplay cuts it. */
    static juce::String getTextFor (const juce::var& v);

    juce::var value;
    juce::String text;
};

/** A value polled from a function on every tick of the shared updater; a change flashes the
    body, which fades back over 20 ticks. Names containing "colour" (any case) show a colour
    circle, "visible", "enabled" and "on" a boolean circle, others the value text. Message
    thread only (the updater ticks there). */
class LiveUpdateVarBody : public SimpleVarBody,
                          public PooledUIUpdater::SimpleTimer
{
public:
    enum DisplayMode { textMode = 0, booleanMode, colourMode };

    LiveUpdateVarBody (PooledUIUpdater* updater, const juce::Identifier& name, const std::function<juce::var()>& valueFunction);

    /** name + ": " (when there is a name), then the text in text mode. */
    juce::String getDisplayText() const;

    int getPreferredWidth() const override;

    void timerCallback() override;
    void paint (juce::Graphics& g) override;

    /** The highlight strength as painted: alpha x 0.5 + 0.5, within 0..1. */
    float getStrength() const noexcept { return juce::jlimit (0.0f, 1.0f, alpha * 0.5f + 0.5f); }

    float alpha = 0.0f;
    juce::Identifier name;
    std::function<juce::var()> valueFunction;
    int displayMode = textMode;
};

/** The elements of an array of plain values as "data[i] = value" lines, polled on the
    updater's ticks: changed and new elements are taken over (the cache never shrinks, the
    preferred size stays as built) and repainted. The first maxShownElements elements have a
    line each; a longer array ends in a line that counts the others ("(999872 more)"), so a
    script's array of a million numbers neither holds the message thread at each tick and
    paint nor makes a display millions of points high. Message thread only. */
class PrimitiveArrayDisplay : public SimpleVarBody,
                              public PooledUIUpdater::SimpleTimer
{
public:
    /** As many elements as the watch table's rows of an array. */
    static constexpr int maxShownElements = 128;

    PrimitiveArrayDisplay (PooledUIUpdater* updater, const juce::var& arrayValue);

    /** The line after the shown elements of an array of numElements; empty when all show. */
    static juce::String getMoreLineText (int numElements);

    int getPreferredHeight() const override { return preferredHeight; }
    int getPreferredWidth() const override { return preferredWidth; }

    void timerCallback() override;
    void paint (juce::Graphics& g) override;

    /** An array none of whose elements is an object or an array. */
    static bool isPrimitiveArray (const juce::var& v);

    /** Adds the creator of this display to a factory: for a parent that gives an updater
        (the function) and a primitive array it makes a display, else null. */
    static void registerWith (ComponentWithPreferredSize::BodyFactory& factory,
                              std::function<PooledUIUpdater* (juce::Component* parent)> updaterOfParent);

    int preferredHeight = 0, preferredWidth = 0;
    juce::String label { "data" };
    juce::Array<juce::var> cachedValues;

    /** The live array's size at the last tick (at construction before the first). */
    int numElements = 0;
};

/** Base of the map and viewer items that stay connected to one script component (held
    weakly: a deleted component is dropped silently) and tick on the shared updater; the
    subclasses decide what a tick does. Message thread only. */
class MapItemWithScriptComponentConnection : public juce::Component,
                                             public ComponentWithPreferredSize,
                                             public PooledUIUpdater::SimpleTimer
{
public:
    MapItemWithScriptComponentConnection (ScriptComponent* c, PooledUIUpdater* updater, int width, int height);
    ~MapItemWithScriptComponentConnection() override;

    int getPreferredHeight() const override { return preferredHeight; }
    int getPreferredWidth() const override { return preferredWidth; }

    ScriptComponent* getScriptComponent() const { return component.get(); }

    int preferredWidth, preferredHeight;

private:
    juce::WeakReference<ScriptComponent> component;
};

} // namespace quor
