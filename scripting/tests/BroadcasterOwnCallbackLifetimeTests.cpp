// A broadcaster whose items call a script function with the broadcaster itself as `this`
// (a forwarding target's transform, a context menu's state function): the calls still see it
// as `this`, and it goes with its engine instead of being kept alive by its own items.
#include "BroadcasterTestFixture.h"

#include <gtest/gtest.h>
#include <memory>

namespace quor::broadcaster_test
{
namespace
{

struct OwnCallbackCase
{
    const char* name;
    /** Sets up the item; its function pushes `this == <watched>` onto calls. */
    const char* script;
    /** The broadcaster whose item holds the function. */
    const char* watched;
};

const OwnCallbackCase ownCallbackCases[] = {
    { "a forwarding target's transform (its sender holds it)",
      "const var o1 = Engine.createBroadcaster({\"v\": 1});\n"
      "bc.attachToOtherBroadcaster(o1, function(v) { calls.push(this == o1); return [v]; }, true, \"fw\");\n"
      "o1.sendSyncMessage(3);\n",
      "o1" },
    { "a context menu's state function",
      "bc.attachToContextMenu(\"k1\", function(state, i) { calls.push(this == bc); return true; }, [\"A\"], \"menu\", false);\n",
      "bc" },
};

TEST (BroadcasterOwnCallbacks, SeeTheirBroadcasterAsThisAndLetItGoWithItsEngine)
{
    for (const auto& c : ownCallbackCases)
    {
        SCOPED_TRACE (c.name);
        juce::WeakReference<ScriptBroadcaster> watched;

        {
            auto processor = std::make_unique<content_test::ContentTestProcessor>();
            auto* p = processor.get();
            p->registerExtraObjects = [p] (QuorJavascriptEngine& e) { e.registerApiClass (new ScriptingApi::Engine (p)); };

            const auto r = p->compile ("const var k1 = Content.addKnob(\"k1\", 0, 0);\n"
                                       "var calls = [];\n"
                                       "const var bc = Engine.createBroadcaster([\"a\", \"b\"]);\n"
                                       + juce::String (c.script));
            ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

            watched = dynamic_cast<ScriptBroadcaster*> (p->eval (c.watched).getObject());
            ASSERT_NE (watched.get(), nullptr);
            ASSERT_GT ((int) p->eval ("calls.length"), 0) << "the function ran";
            EXPECT_TRUE ((bool) p->eval ("calls.indexOf(false) == -1")) << p->eval ("trace(calls)").toString();
        }

        EXPECT_EQ (watched.get(), nullptr) << "the broadcaster outlived its engine";
    }
}

} // namespace
} // namespace quor::broadcaster_test
