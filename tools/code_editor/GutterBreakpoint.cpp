/*
 * Builds the script text and the gutter symbol of a breakpoint from its editable values. The
 * constructor gives the values defaults and attaches the listener, and the destructor detaches it.
 * getInjectedCode reads the values anew on each call, so an edit takes effect when the text is
 * next requested.
 */
#include "tools/code_editor/GutterBreakpoint.h"

namespace mcl
{

GutterBreakpoint::GutterBreakpoint (juce::Value::Listener* listener, int line, juce::CodeDocument& doc)
    : condition (juce::var ("true")),
      useCondition (juce::var (1)),
      enabled (juce::var (1)),
      logMessage (juce::var()),
      breakWhenHit (juce::var (1)),
      blinkWhenHit (juce::var (0)),
      position (doc, juce::jmax (0, line), 0),
      valueListener (listener)
{
    position.setPositionMaintained (true);

    if (listener != nullptr)
        for (auto* v : { &condition, &useCondition, &enabled, &logMessage, &breakWhenHit, &blinkWhenHit })
            v->addListener (listener);
}

GutterBreakpoint::~GutterBreakpoint()
{
    if (valueListener != nullptr)
        for (auto* v : { &condition, &useCondition, &enabled, &logMessage, &breakWhenHit, &blinkWhenHit })
            v->removeListener (valueListener);

    position.setPositionMaintained (false);
}

juce::String GutterBreakpoint::getCondition() const
{
    // A condition that is switched off keeps its text but acts as "true", so the injected code
    // gets no guard.
    return (bool) useCondition.getValue() ? condition.toString() : juce::String ("true");
}

bool GutterBreakpoint::isConditional() const
{
    return condition.toString() != "true";
}

// With condition x > 3, message x and no blink, the text is "if(x > 3){ Console.print(x);
// }Console.stop(x > 3); " and then code. No line break is added, which keeps the script's line
// numbers. The stop stands outside the guard because it takes the condition as its argument.
juce::String GutterBreakpoint::getInjectedCode (const juce::String& code) const
{
    if (! (bool) enabled.getValue())
        return code;

    const auto msg = logMessage.toString();
    const auto cond = getCondition();
    const bool blink = (bool) blinkWhenHit.getValue();
    const bool conditional = cond != "true";
    juce::String s;

    if (msg.isNotEmpty() || blink)
    {
        if (conditional)
            s << "if(" << cond << "){ ";

        if (blink)
            s << "Console.blink(); ";

        if (msg.isNotEmpty())
            s << "Console.print(" << msg << "); ";

        if (conditional)
            s << "}";
    }

    if ((bool) breakWhenHit.getValue())
        s << "Console.stop(" << cond << "); ";

    return s + code;
}

juce::Path GutterBreakpoint::createSymbolPath() const
{
    juce::Path p;

    if (isConditional())
    {
        p.startNewSubPath (0.0f, 0.5f);
        p.lineTo (0.5f, 0.0f);
        p.lineTo (1.0f, 0.5f);
        p.lineTo (0.5f, 1.0f);
        p.closeSubPath();
    }
    else
    {
        p.addEllipse (0.0f, 0.0f, 1.0f, 1.0f);
    }

    return p;
}

juce::Path GutterBreakpoint::createHaltedArrowPath()
{
    juce::Path p;
    p.addArrow ({ 0.0f, 0.0f, 1.0f, 0.0f }, 0.3f, 1.0f, 0.5f);
    return p;
}

} // namespace mcl
