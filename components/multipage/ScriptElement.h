#pragma once

#include "components/multipage/ScriptBridge.h"

namespace quor::multipage
{
namespace factory
{
class Container;
}

/** The script object of one element description: "innerText", "id", "value" and "style" as
    properties, HTML attribute names for description properties, children for containers and
    event handlers on the components that show the description. Writes to "innerText", "id",
    "value" and "innerHTML" change the description or the state; the components see "innerText",
    "id" and attribute changes at "updateElement" or when the element is released.

    Threads: as ApiObject. Work for the components copies what it needs (description, child,
    function), never the element, so posted work runs correctly after the element is gone. */
class Element : public ApiObject
{
public:
    /** The "style" property: the declarations of the element's "Style" text by name. Written
        back as "name:value;" declarations when it is released after a script changed it, and
        only while its element exists. */
    class StyleObject : public ApiObject
    {
    public:
        StyleObject (State& s, Element& e);
        ~StyleObject() override;

        void setProperty (const juce::Identifier& name, const juce::var& newValue) override;

        bool dirty = false;
        juce::WeakReference<Element> element;
    };

    Element (State& s, const juce::var& description);
    ~Element() override;

    void setProperty (const juce::Identifier& name, const juce::var& newValue) override;
    void writeAsJSON (juce::OutputStream& out, int indentLevel, bool allOnOneLine, int maximumDecimalPlaces) override;

    juce::var addEventListener (const juce::var::NativeFunctionArgs& args);
    juce::var removeEventListener (const juce::var::NativeFunctionArgs& args);
    juce::var appendChild (const juce::var::NativeFunctionArgs& args);
    juce::var replaceChildren (const juce::var::NativeFunctionArgs& args);
    juce::var updateElement (const juce::var::NativeFunctionArgs& args);
    juce::var setAttribute (const juce::var::NativeFunctionArgs& args);
    juce::var getAttribute (const juce::var::NativeFunctionArgs& args);

    /** The property id of an HTML attribute name; throws "Unknown attribute <name>" for others. */
    static juce::Identifier getPropertyIdForAttribute (const juce::String& name);

    /** The element a value holds, or null. */
    static Element* fromVar (const juce::var& v) { return dynamic_cast<Element*> (v.getDynamicObject()); }

    bool dirty = false;
    juce::var description;

private:
    /** Runs the container operation on every container that shows the description, then sends
        the pageIndexBroadcaster of its dialog. */
    void refreshContainers (const std::function<void (factory::Container&)>& f) const;
    void refreshComponents() const;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Element)
};

} // namespace quor::multipage
