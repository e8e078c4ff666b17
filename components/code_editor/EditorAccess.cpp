/*
 * Finds the full editor belonging to a component and reads or changes its text through it; without
 * an editor, the text functions return an empty string or false.
 */
#include "components/code_editor/EditorAccess.h"

namespace quor
{

mcl::FullEditor* findFullEditorIn (juce::Component* c)
{
    if (c == nullptr)
        return nullptr;

    if (auto* e = dynamic_cast<mcl::FullEditor*> (c))
        return e;

    // Only direct children are searched, and the first match wins.
    for (auto* child : c->getChildren())
        if (auto* e = dynamic_cast<mcl::FullEditor*> (child))
            return e;

    return nullptr;
}

mcl::FullEditor* getFullEditorFor (juce::Component* c)
{
    if (c == nullptr)
        return nullptr;

    // Tested separately because findParentComponentOfClass starts at the parent.
    if (auto* e = dynamic_cast<mcl::FullEditor*> (c))
        return e;

    if (auto* e = c->findParentComponentOfClass<mcl::FullEditor>())
        return e;

    return findFullEditorIn (c);
}

juce::String getSelectedEditorText (juce::Component* c)
{
    if (auto* e = getFullEditorFor (c))
    {
        auto& doc = e->editor.getDocument();
        return doc.getSelectionContent (doc.getSelection (0));
    }

    return {};
}

bool insertTextInEditor (juce::Component* c, const juce::String& text)
{
    if (auto* e = getFullEditorFor (c))
        return e->editor.insert (text);

    return false;
}

} // namespace quor
