// A component's properties written on one thread while other threads read them: the interface's
// widgets, saves and scripts read what a script (or a restore) writes. Each value the writer
// stores tells by itself whether it is whole, so a reader sees at once a value torn by a write
// (a text whose storage was just given back, an array half replaced); under the thread
// sanitizer an unguarded read is reported on its first meeting with a write.

#include "ContentTestProcessor.h"
#include "tools/valuetree/ValueTreeListeners.h"

#include <atomic>
#include <functional>
#include <thread>

using namespace quor;
using quor::content_test::ContentTestProcessor;

namespace
{
// The values written, the n-th of each kind: a text whose length changes with n (so its
// storage is given back and made again), an array of n % 16 + 1 copies of n, and an object
// holding n and the n-th text.
juce::String textFor (int n)
{
    return "w" + juce::String (n) + ":" + juce::String::repeatedString ("x", n % 200) + ";";
}

juce::var arrayFor (int n)
{
    juce::Array<juce::var> items;

    for (int i = 0; i <= n % 16; ++i)
        items.add (n);

    return items;
}

juce::var objectFor (int n)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("n", n);
    o->setProperty ("text", textFor (n));
    return juce::var (o);
}

bool isWholeText (const juce::var& v, const juce::String& defaultText)
{
    if (! v.isString())
        return false;

    const auto s = v.toString();

    if (s == defaultText)
        return true;

    if (! s.startsWithChar ('w') || ! s.endsWithChar (';'))
        return false;

    return s == textFor (s.substring (1).getIntValue());
}

bool isWholeArray (const juce::var& v)
{
    const auto* a = v.getArray();

    if (a == nullptr || a->isEmpty())
        return false;

    const int n = (int) a->getFirst();

    if (a->size() != n % 16 + 1)
        return false;

    for (const auto& item : *a)
        if ((int) item != n)
            return false;

    return true;
}

bool isWholeObject (const juce::var& v)
{
    auto* o = v.getDynamicObject();
    return o != nullptr && o->getProperty ("text").toString() == textFor ((int) o->getProperty ("n"));
}

constexpr int positionRange = 1000;

bool isWrittenPosition (const juce::Rectangle<int>& r)
{
    for (auto v : { r.getX(), r.getY(), r.getWidth(), r.getHeight() })
        if (! juce::isPositiveAndBelow (v, positionRange))
            return false;

    return true;
}

/** Replaces the label's text, tooltip and parameter name (a text, an array, an object) and its
    position on its own thread without a pause, until stopped. */
struct PropertyWriter
{
    explicit PropertyWriter (ScriptComponent& c) : component (c)
    {
        // Stored once before the readers start, so that every read meets a written value.
        write (0);
        thread = std::thread ([this] {
            for (int n = 1; ! stop.load(); ++n)
            {
                write (n);
                numWrites.fetch_add (1);
            }
        });
    }

    ~PropertyWriter()
    {
        stop = true;
        thread.join();
    }

    void write (int n)
    {
        // Every seventh text is the default: the tree then drops the property.
        component.setPropertyValue (ScriptComponent::text, n % 7 == 0 ? juce::var (component.getName().toString()) : juce::var (textFor (n)),
                                    juce::sendNotification);
        component.setPropertyValue (ScriptComponent::tooltip, arrayFor (n), juce::sendNotification);
        component.setPropertyValue (ScriptComponent::pluginParameterName, objectFor (n), juce::dontSendNotification);

        for (auto index : { ScriptComponent::x, ScriptComponent::y, ScriptComponent::width, ScriptComponent::height })
            component.setPropertyValue (index, (n + index) % positionRange, juce::sendNotification);
    }

    ScriptComponent& component;
    std::atomic<bool> stop { false };
    std::atomic<int> numWrites { 0 };
    std::thread thread;
};

/** The three written properties as a reader got them. */
struct ReadValues
{
    juce::var text, tooltip, parameterName;
};

bool isWhole (const ReadValues& r, const juce::String& defaultText)
{
    return isWholeText (r.text, defaultText) && isWholeArray (r.tooltip) && isWholeObject (r.parameterName);
}

/** The label's properties as a saved or exported copy of the interface's tree holds them. */
ReadValues fromSavedTree (const juce::ValueTree& contentProperties, const juce::String& name)
{
    const auto t = contentProperties.getChildWithProperty ("id", name);
    return { t.getProperty ("text", name), t["tooltip"], t["pluginParameterName"] };
}

/** Runs the reader while the writer writes, until the reader has read often and the writer
    has written often meanwhile; gives the number of reads that were not whole. */
int countTornReads (PropertyWriter& writer, const std::function<bool()>& readOnce, int reads, int writes)
{
    const int writesBefore = writer.numWrites.load();
    int torn = 0;

    for (int i = 0; i < reads || writer.numWrites.load() - writesBefore < writes; ++i)
        if (! readOnce())
            ++torn;

    return torn;
}
} // namespace

// Every path that reads a component's property state on another thread than the writer's:
// each gets only whole values that were written, and under the thread sanitizer none races
// with the writes.
TEST (ScriptComponentPropertyThreads, EveryReaderGetsWholeValuesWhileAnotherThreadWrites)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile ("const var L = Content.addLabel(\"L\", 0, 0);").wasOk());
    auto* c = p.component ("L");
    ASSERT_NE (c, nullptr);

    const juce::String name ("L");
    auto& content = p.getContent();

    // A listener of the component's relay, the way a widget's look watches the component:
    // its report of the current values reads the tree.
    std::atomic<int> relayedTorn { 0 };
    valuetree::PropertyListener relayed;
    auto watchThroughTheRelay = [&]
    {
        relayed.setCallback (c->getPropertyChangeRelay(), c->getPropertyValueTree(), { "text", "tooltip" },
                             valuetree::AsyncMode::Synchronously, [&] (juce::Identifier id, juce::var v)
        {
            const bool whole = id == juce::Identifier ("text") ? v.isVoid() || isWholeText (v, name) : isWholeArray (v);

            if (! whole)
                relayedTorn.fetch_add (1);
        });
    };

    struct Reader { const char* name; std::function<bool()> readOnce; int reads; };
    const Reader readers[] = {
        { "getPropertyValue", [&] {
              return isWhole ({ c->getPropertyValue ("text"), c->getPropertyValue ("tooltip"), c->getPropertyValue ("pluginParameterName") }, name);
          }, 4000 },
        { "getPropertyValueAt (the widgets' property init)", [&] {
              return isWhole ({ c->getPropertyValueAt (ScriptComponent::text), c->getPropertyValueAt (ScriptComponent::tooltip),
                                c->getPropertyValueAt (ScriptComponent::pluginParameterName) }, name);
          }, 4000 },
        { "getPosition (the widgets' bounds)", [&] { return isWrittenPosition (c->getPosition()); }, 4000 },
        { "getGlobalBounds", [&] { return isWrittenPosition (c->getGlobalBounds()); }, 4000 },
        { "the host's parameter name", [&] { return p.getPluginParameterName (0).isNotEmpty(); }, 4000 },
        { "the saved interface properties", [&] {
              juce::ValueTree saved ("Processor");
              p.saveContentProperties (saved);
              return isWhole (fromSavedTree (saved.getChildWithName ("UIData").getChild (0), name), name);
          }, 500 },
        { "a copy of the interface properties", [&] { return isWhole (fromSavedTree (content.copyContentProperties(), name), name); }, 500 },
        { "a relayed listener's report of the current values", [&] { watchThroughTheRelay(); return relayedTorn.load() == 0; }, 2000 },
        { "the script's get()", [&] {
              return isWholeText (p.eval ("L.get(\"text\")"), name) && isWholeArray (p.eval ("L.get(\"tooltip\")"));
          }, 200 },
    };

    PropertyWriter writer (*c);

    for (const auto& r : readers)
        EXPECT_EQ (countTornReads (writer, r.readOnce, r.reads, 50), 0) << r.name;
}
