/*
 * Checks how debug objects are found, described and watched through a provider, its holder and the
 * components registered there. Small test classes supply the objects and the entry list, and count
 * the calls they receive. The provider keeps plain pointers, so a test has to keep its objects
 * alive while they are searched. The popup tests free the watched object before the search that
 * matters, because a search does nothing while that object lives.
 */
#include <gtest/gtest.h>
#include "scripting_base/debug/ComponentForDebugInformation.h"

namespace api_provider_tests
{

// A debug object whose names, internal flag and value are set by the test. The popup tests also
// set currentExpression, the code text by which a lost object is found again.
struct Named : public quor::DebugableObjectBase
{
    Named (const char* object, const char* instance, bool internal = false, const char* value = "v")
        : objectName (object), instanceName (instance), isInternal (internal), valueText (value) {}

    juce::Identifier getObjectName() const override { return objectName; }
    juce::Identifier getInstanceName() const override { return instanceName; }
    bool isInternalObject() const noexcept override { return isInternal; }
    juce::String getDebugValue() const override { return valueText; }
    juce::String getDebugDataType() const override { return "Slider"; }

    juce::Identifier objectName, instanceName;
    bool isInternal;
    juce::String valueText;
};

struct Provider : public quor::ApiProviderBase
{
    // Counts its calls, which lets a test prove that a lookup never reached the entries. The
    // counter is mutable because this method is const.
    int getEntryCount() const override { ++numCountQueries; return objects.size(); }

    // Makes a new entry for each call, owned by the returned pointer; an index outside the list
    // gives null.
    quor::DebugInformationBase::Ptr getEntry (int index) override
    {
        if (! juce::isPositiveAndBelow (index, objects.size()))
            return nullptr;

        return new quor::ObjectDebugInformation (objects[index], -1);
    }

    juce::Array<quor::DebugableObjectBase*> objects;
    mutable int numCountQueries = 0;
};

TEST (ApiProvider, FindObjectByObjectOrInstanceNameSkippingInternalOnes)
{
    Named internalKnob ("Knob1", "Knob1", true), publicKnob ("Slider", "Knob1"), engine ("Engine", "Engine");
    Provider p;
    // The internal object stands before the public one and shares its instance name, so a search
    // that failed to skip it would return the wrong one.
    p.objects = { &engine, &internalKnob, &publicKnob };

    EXPECT_EQ (p.findObject ("Engine"), &engine);
    EXPECT_EQ (p.findObject ("Knob1"), &publicKnob);
    EXPECT_EQ (p.findObject ("Nothing"), nullptr);

    // The lookups above have already raised the counter.
    p.numCountQueries = 0;
    EXPECT_EQ (p.findObject (""), nullptr);
    EXPECT_EQ (p.numCountQueries, 0) << "an empty token never asks for the entries";
}

TEST (ApiProvider, HoverTextAndBaseBadge)
{
    Named knob ("Slider", "Knob1", false, "0.5");
    Provider p;
    p.objects = { &knob };

    EXPECT_EQ (p.getHoverText ("Knob1"), "Slider Knob1: 0.5");
    EXPECT_TRUE (p.getHoverText ("Other").isEmpty());

    juce::Colour c;
    char letter = 0;
    // Provider does not override the badge, so the base answers with a white U even for type 3,
    // which getEntryTypeBadge maps to I.
    p.getTypeBadge (3, c, letter);
    EXPECT_EQ (c, juce::Colour (0xffffffff));
    EXPECT_EQ (letter, 'U');
}

TEST (ApiProvider, EntryTypeBadges)
{
    struct Case { int type; char letter; juce::uint32 colour; };

    // Types 5 and 7 share one badge. Numbers outside 0 to 8, such as 41 and -1, get the badge of
    // type 1.
    for (auto c : { Case { 0, 'R', 0x99cc0000 }, Case { 1, 'V', 0x9900cccc }, Case { 2, 'C', 0x99cccc00 },
                    Case { 3, 'I', 0x990000cc }, Case { 4, 'G', 0x9900cc00 }, Case { 5, 'F', 0x99cc00cc },
                    Case { 6, 'A', 0x99cc8400 }, Case { 7, 'F', 0x99cc00cc }, Case { 8, 'N', 0x99cc9aa2 },
                    Case { 41, 'V', 0x9900cccc }, Case { -1, 'V', 0x9900cccc } })
    {
        char letter = 0;
        juce::Colour colour;
        quor::getEntryTypeBadge (c.type, letter, colour);
        EXPECT_EQ (letter, c.letter) << c.type;
        EXPECT_EQ (colour.getARGB(), c.colour) << c.type;
    }
}

// Builds the tree node that describes one API method. The null arguments mean that no undo manager
// records the changes.
juce::ValueTree method (const char* name, const char* arguments = "()")
{
    juce::ValueTree m ("method");
    m.setProperty ("name", name, nullptr);
    m.setProperty ("arguments", arguments, nullptr);
    return m;
}

TEST (ApiProvider, InsertTexts)
{
    // These callback setters get a function skeleton with fitting parameter names. The "arguments"
    // property plays no part in it: it is "()" here, yet setPaintRoutine is given function(g).
    EXPECT_EQ (quor::buildApiInsertText (method ("setTimerCallback"), "Panel1"),
               "Panel1.setTimerCallback(function()\n{\n\t\n});\n");
    EXPECT_EQ (quor::buildApiInsertText (method ("setPaintRoutine"), "Panel1"),
               "Panel1.setPaintRoutine(function(g)\n{\n\t\n});\n");
    EXPECT_EQ (quor::buildApiInsertText (method ("setMouseCallback"), "P"), "P.setMouseCallback(function(event)\n{\n\t\n});\n");
    EXPECT_EQ (quor::buildApiInsertText (method ("setLoadingCallback"), "P"), "P.setLoadingCallback(function(isPreloading)\n{\n\t\n});\n");
    // Any other name is followed by its "arguments" text as it stands.
    EXPECT_EQ (quor::buildApiInsertText (method ("getValue", "()"), "Knob1"), "Knob1.getValue()");
}

TEST (ApiProvider, DescriptionsWithAndWithoutReturnType)
{
    auto m = method ("getValue");
    m.setProperty ("description", "Returns the value.", nullptr);

    EXPECT_EQ (quor::buildApiDescription (m, juce::Colours::black).getNumAttributes(), 1);

    // An empty return type must count as none, otherwise the text would end in a label without a
    // type.
    m.setProperty ("returnType", "", nullptr);
    EXPECT_EQ (quor::buildApiDescription (m, juce::Colours::black).getNumAttributes(), 1);

    m.setProperty ("returnType", "double", nullptr);
    auto s = quor::buildApiDescription (m, juce::Colours::black);
    EXPECT_EQ (s.getText(), "Returns the value.\nReturn Type: double");
    EXPECT_EQ (s.getNumAttributes(), 3);
}

// Owns its provider by value, so the provider disappears together with the holder.
struct Holder : public quor::ApiProviderBase::Holder
{
    quor::ApiProviderBase* getProvider() override { return &provider; }
    Provider provider;
};

struct Listener : public quor::ApiProviderBase::ApiComponentBase
{
    using ApiComponentBase::ApiComponentBase;
    void providerRebuilt() override { ++rebuilt; }
    void providerEmptied() override { ++emptied; }
    int rebuilt = 0, emptied = 0;
};

TEST (ApiProvider, ComponentsRegisterOnceAndHearRebuilds)
{
    Holder h;
    // Held by pointer so that it can be destroyed before the holder is notified for the last time.
    auto a = std::make_unique<Listener> (&h);
    Listener b (&h);
    // The constructor has already registered the component, as b shows, which hears the rebuild
    // without a call of its own.
    a->registerAtHolder();

    h.notifyProviderRebuilt();
    EXPECT_EQ (a->rebuilt, 1) << "registering twice leaves one entry";
    EXPECT_EQ (b.rebuilt, 1);

    a->unregisterFromHolder();
    h.notifyProviderEmptied();
    EXPECT_EQ (a->emptied, 0);
    EXPECT_EQ (b.emptied, 1);
    EXPECT_EQ (b.getProvider(), &h.provider);

    // The component is already unregistered when it is destroyed, so its destructor must cope with
    // that, and the next notification must not reach it.
    a.reset();
    h.notifyProviderRebuilt();
    EXPECT_EQ (b.rebuilt, 2);
}

TEST (ApiProvider, ComponentOutlivingItsHolderIsHarmless)
{
    auto h = std::make_unique<Holder>();
    Listener l (h.get());
    // The component must notice that its holder is gone instead of keeping a plain pointer; the
    // calls below would otherwise use freed memory.
    h.reset();

    EXPECT_EQ (l.getProvider(), nullptr);
    l.registerAtHolder();
    l.unregisterFromHolder();
}

TEST (ApiProvider, NestedRebuildScopesRestoreTheFlag)
{
    Holder h;
    EXPECT_FALSE (h.isRebuilding());
    {
        quor::ApiProviderBase::Holder::RebuildScope outer (h);
        EXPECT_TRUE (h.isRebuilding());
        {
            // The inner scope must put back the flag it found, not clear it, or the holder would
            // seem ready while the outer rebuild goes on. Both scopes run on one thread, so the
            // second must not block on the write lock of the first.
            quor::ApiProviderBase::Holder::RebuildScope inner (h);
            EXPECT_TRUE (h.isRebuilding());
        }
        EXPECT_TRUE (h.isRebuilding());
    }
    EXPECT_FALSE (h.isRebuilding());

    // The write lock is free again: a reader gets in.
    EXPECT_TRUE (h.getDebugLock().tryEnterRead());
    // Gives back the read access just gained, as a lock must not be destroyed with a reader still
    // inside.
    h.getDebugLock().exitRead();
}

TEST (ApiProvider, LocationFromValue)
{
    // Reference counting lets a juce::var hold the object; the debug interface supplies the
    // location.
    struct Located : public quor::DebugableObject, public juce::ReferenceCountedObject
    {
        juce::Identifier getObjectName() const override { return "L"; }
        Location getLocation() const override { return { "file.js", offset }; }
        int offset = 0;
    };

    // The var keeps the object alive, so l stays valid for changing the offset later.
    auto* l = new Located();
    juce::var v (l);
    quor::DebugableObjectBase::Location loc { "main", 5 };

    quor::updateLocationFromValue (loc, v);
    EXPECT_EQ (loc.fileName, "main") << "position 0 keeps the record";

    l->offset = 17;
    quor::updateLocationFromValue (loc, v);
    EXPECT_EQ (loc.fileName, "file.js");
    EXPECT_EQ (loc.charNumber, 17);
}

} // namespace api_provider_tests

namespace api_provider_tests
{

struct Popup : public quor::ComponentForDebugInformation
{
    using ComponentForDebugInformation::ComponentForDebugInformation;
    void refresh() override { ++numRefreshes; }
    int numRefreshes = 0;
};

// Offers its child under the name "knob", the code text that the popup looks for. The child is not
// owned and must outlive the search.
struct ParentObject : public quor::DebugableObjectBase
{
    juce::Identifier getObjectName() const override { return "Parent"; }
    int getNumChildElements() const override { return 1; }
    quor::DebugInformationBase* getChildElement (int) override { return new quor::ObjectDebugInformationWithCustomName (child, 1, "knob"); }
    quor::DebugableObjectBase* child = nullptr;
};

TEST (ApiProvider, PopupFindsItsObjectAgainByCodeText)
{
    Holder h;
    auto old = std::make_unique<Named> ("Slider", "Knob1");
    old->currentExpression = "knob";
    Popup popup (old.get(), &h);

    Named replacement ("Slider", "Knob1"), other ("Other", "Other");
    ParentObject parent;
    parent.child = &replacement;
    h.provider.objects = { &other, &parent };

    popup.search();
    EXPECT_EQ (popup.getObject(), old.get()) << "nothing to do while the object lives";

    // The popup must not keep the object alive, yet it has to remember the code text itself,
    // because the object that carried it is now gone.
    old.reset();
    popup.search();
    EXPECT_EQ (popup.getObject(), &replacement) << "found depth first by its code text";
    EXPECT_EQ (popup.numRefreshes, 1);
}

TEST (ApiProvider, PopupSearchGivesUpWhileEntriesAreRebuilt)
{
    Holder h;
    auto old = std::make_unique<Named> ("Slider", "Knob1");
    old->currentExpression = "knob";
    Popup popup (old.get(), &h);
    old.reset();

    Named replacement ("Slider", "Knob1");
    ParentObject parent;
    parent.child = &replacement;
    h.provider.objects = { &parent };

    {
        // The scope marks the entries as being rebuilt. The search must return without a result
        // instead of waiting, since this same thread ends the rebuild.
        quor::ApiProviderBase::Holder::RebuildScope rebuilding (h);
        popup.search();
    }

    EXPECT_EQ (popup.getObject(), nullptr);
    EXPECT_EQ (popup.numRefreshes, 0);
}

TEST (ApiProvider, PopupSearchEndsOnAnObjectThatHoldsItself)
{
    // An object whose child is itself: a search that followed it would never return.
    struct SelfHolding : public quor::DebugableObjectBase
    {
        juce::Identifier getObjectName() const override { return "Loop"; }
        int getNumChildElements() const override { return 1; }
        // Each call makes a new entry for the same object, so comparing entries would not reveal
        // the cycle; the object behind them has to be recognised.
        quor::DebugInformationBase* getChildElement (int) override { return new quor::ObjectDebugInformationWithCustomName (this, 1, "loop"); }
    };

    Holder h;
    auto old = std::make_unique<Named> ("Slider", "Knob1");
    old->currentExpression = "knob";
    Popup popup (old.get(), &h);
    old.reset();

    SelfHolding loop;
    Named replacement ("Slider", "Knob1");
    ParentObject parent;
    parent.child = &replacement;

    h.provider.objects = { &loop };
    // A search without a result leaves the popup able to search again, which the second half
    // relies on.
    popup.search();
    EXPECT_EQ (popup.getObject(), nullptr);
    EXPECT_EQ (popup.numRefreshes, 0);

    // After the cycle the walk goes on to the next entry and finds the object there.
    h.provider.objects = { &loop, &parent };
    popup.search();
    EXPECT_EQ (popup.getObject(), &replacement);
    EXPECT_EQ (popup.numRefreshes, 1);
}

} // namespace api_provider_tests
