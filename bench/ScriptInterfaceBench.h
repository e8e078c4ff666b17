#pragma once

// For the script interface benches: the interface script of n components (knobs, buttons,
// labels and combo boxes in turn, spread over 800 x 600) and its compilation, waited for on
// the message thread.

#include "scripting/processors/JavascriptMidiProcessor.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdio>
#include <memory>

namespace quor::bench
{

inline juce::String interfaceScript (int numComponents)
{
    juce::String s;
    s << "for (i = 0; i < " << numComponents << "; i++)\n"
         "{\n"
         "  var x = (i * 53) % 740;\n"
         "  var y = (Math.floor(i / 14) * 37) % 560;\n"
         "  var k = i % 4;\n"
         "  if (k == 0) Content.addKnob(\"C\" + i, x, y);\n"
         "  if (k == 1) Content.addButton(\"C\" + i, x, y);\n"
         "  if (k == 2) Content.addLabel(\"C\" + i, x, y).set(\"text\", \"Label \" + i);\n"
         "  if (k == 3) Content.addComboBox(\"C\" + i, x, y).set(\"items\", \"One\\nTwo\\nThree\");\n"
         "}\n"
         "function onNoteOn() {}\nfunction onNoteOff() {}\nfunction onController() {}\nfunction onTimer() {}\n"
         "function onControl(number, value) {}\n";
    return s;
}

/** Compiles the script's parsed snippets and runs the message loop in steps of stepMs until
    the compilation has ended (at most maxSteps of them); true when it succeeded. A failure's
    message is printed. */
inline bool compileAndWait (JavascriptMidiProcessor& script, int maxSteps, int stepMs)
{
    auto done = std::make_shared<std::atomic<bool>> (false);
    auto ok = std::make_shared<std::atomic<bool>> (false);

    script.compileScript ([done, ok] (const JavascriptProcessor::SnippetResult& r)
    {
        ok->store (r.r.wasOk());

        if (r.r.failed())
            std::printf ("%s\n", r.r.getErrorMessage().toRawUTF8());

        done->store (true);
    });

    for (int i = 0; i < maxSteps && ! done->load(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (stepMs);

    return ok->load();
}

} // namespace quor::bench
