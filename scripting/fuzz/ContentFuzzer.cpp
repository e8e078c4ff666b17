// Fuzzes the restore of a script interface from outside bytes: the first byte chooses
// the tree ("ContentProperties" when even, "Content" when odd), the rest is read as
// JUCE's binary value-tree form through the bounded reader and restored into a content
// that already holds a knob, a button, a label and a combo box.

#include "scripting/content/ContentStateReader.h"
#include "scripting/content/ScriptButton.h"
#include "scripting/content/ScriptComboBox.h"
#include "scripting/content/ScriptLabel.h"
#include "scripting/content/ScriptSlider.h"
#include "scripting/content/ScriptingApiContent.h"
#include "tools/fuzz/FuzzTimeout.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Initialised once and never shut down: a static initialiser would be destroyed after
    // the statics its shutdown still needs.
    static const bool initialised = [] { juce::initialiseJuce_GUI(); return true; }();
    (void) initialised;

    if (size < 1)
        return 0;

    quor::ProcessorWithScriptingContent holder;
    holder.createContent();
    auto& content = *holder.getScriptingContent();
    content.addComponent<quor::ScriptSlider> ("Knob", 0, 0);
    content.addComponent<quor::ScriptButton> ("Button", 0, 50);
    content.addComponent<quor::ScriptLabel> ("Label", 0, 100);
    content.addComponent<quor::ScriptComboBox> ("Combo", 0, 150);
    content.endInitialization();

    const auto kind = (data[0] & 1) == 0 ? quor::ContentStateReader::Kind::ContentProperties
                                          : quor::ContentStateReader::Kind::ControlValues;

    const auto before = content.copyContentProperties();
    const auto r = quor::ContentStateReader::restore (holder, kind, data + 1, size - 1);

    // A refused restore leaves the layout as it was.
    if (r.failed() && ! content.getContentProperties().isEquivalentTo (before))
        __builtin_trap();

    // Whatever was restored saves again.
    (void) content.saveToValueTree();
    return 0;
}
