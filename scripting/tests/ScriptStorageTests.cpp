/*
 * Checks where declared names are stored and how they are found again: the register bank by
 * itself, then the namespaces that a pass over the code fills before the script runs, and the
 * include files that take part in both. Most tests execute a script and then look into the root
 * object's special data or evaluate a name. The include tests write real files to temporary
 * places, because their paths go into the script text. The last tests cover the lifetime of
 * recursive inline functions, the tracking of braces and the value of this outside functions.
 */
#include "ScriptTestSupport.h"
#include "quor_test/UniqueTemporaryFolder.h"

namespace quor::script_test
{

TEST (RegisterBank, FillsSlotsFromZeroAndReusesNames)
{
    RegisterBank bank;
    EXPECT_EQ (bank.getNumUsedRegisters(), 0);
    // Reading a slot that was never filled is allowed and gives void.
    EXPECT_TRUE (bank.getValueReference (0).isVoid());

    bank.addRegister ("a", 1);
    bank.addRegister ("b", 2);
    // The name a already owns slot 0, so its value changes from 1 to 3 and no third slot is taken.
    bank.addRegister ("a", 3);

    EXPECT_EQ (bank.getNumUsedRegisters(), 2) << "a repeated name updates its slot";
    EXPECT_EQ (bank.getRegisterIndex ("a"), 0);
    EXPECT_EQ (bank.getRegisterIndex ("b"), 1);
    EXPECT_EQ ((int) bank.getValueReference (0), 3);
    EXPECT_EQ (bank.getRegisterName (1).toString(), "b");
    EXPECT_EQ (bank.getRegisterIndex ("missing"), -1);
}

TEST (RegisterBank, HoldsExactlyThirtyTwoSlots)
{
    RegisterBank bank;

    // Registers r0 to r32, one more than the bank can hold. The extra one must be dropped without
    // disturbing r31 in the last slot.
    for (int i = 0; i < 33; ++i)
        bank.addRegister (juce::Identifier ("r" + juce::String (i)), i);

    EXPECT_EQ (bank.getNumUsedRegisters(), 32);
    EXPECT_EQ (bank.getRegisterIndex ("r31"), 31);
    EXPECT_EQ (bank.getRegisterIndex ("r32"), -1) << "the 33rd name is not stored";
    // Out of range, the pointer access gives null while the reference access gives a void value,
    // so only callers of the pointer form have to check.
    EXPECT_EQ (bank.getValuePointer (32), nullptr);
    EXPECT_NE (bank.getValuePointer (31), nullptr);
    EXPECT_TRUE (bank.getValueReference (32).isVoid());
    EXPECT_TRUE (bank.getRegisterName (32).isNull());
    EXPECT_TRUE (bank.getRegisterName (-1).isNull());
}

TEST (ScriptNamespaces, PrepassRegistersDeclarationsWithLocations)
{
    QuorJavascriptEngine engine;
    auto r = engine.execute ("/** first */ reg a = 1;\nreg b;\nnamespace N { reg c; const var k = 2; inline function f(x, y) { return x; } }\nconst var top = 3;", true, {});
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    auto& root = engine.getRootObject()->getSpecialData();
    EXPECT_EQ (root.varRegister.getRegisterName (0).toString(), "a");
    EXPECT_EQ (root.varRegister.getRegisterName (1).toString(), "b");
    EXPECT_EQ ((int) root.varRegister.getValueReference (0), 1);
    ASSERT_EQ (root.registerLocations.size(), 2);
    // Offsets count from 0 over the whole text: the first line takes 23 bytes and its line break
    // one, so the second line starts at 24 and b follows after the four bytes of reg and a space.
    EXPECT_EQ (root.registerLocations[1].charNumber, 28) << "the byte offset of the name b";
    // The comment is stored under the name declared after it, without its markers and outer
    // spaces.
    EXPECT_EQ (root.comments["a"].toString(), "first");

    auto* n = root.findNamespace ("N");
    ASSERT_NE (n, nullptr);
    EXPECT_EQ (n->varRegister.getNumUsedRegisters(), 1);
    EXPECT_EQ ((int) n->constObjects["k"], 2);
    ASSERT_EQ (n->inlineFunctions.size(), 1);
    EXPECT_EQ (n->inlineFunctions[0]->signatureText, "f(x, y)");
    EXPECT_EQ ((int) root.constObjects["top"], 3);
    // The root answers to the name root in the same lookup as the declared namespaces; an unknown
    // name gives null.
    EXPECT_EQ (root.findNamespace ("root"), &root);
    EXPECT_EQ (root.findNamespace ("missing"), nullptr);

    juce::StringArray names;
    // The calls append to one list. The root has no inline functions, and N is asked twice with
    // different numbers, yet N.f may appear only once and with its namespace in front.
    root.collectInlineFunctionNames (-1, names);
    n->collectInlineFunctionNames (2, names);
    n->collectInlineFunctionNames (1, names);
    EXPECT_EQ (names, juce::StringArray ("N.f"));
}

TEST (ScriptNamespaces, NamesResolveByTheDialectsOrder)
{
    ScriptFixture f;
    // Both constants are called x, so each of the three variables shows which one its way of
    // access reaches: qualified, plain from the root, and plain from inside N.
    auto error = f.run (R"(
        const var x = "root constant";
        namespace N
        {
            const var x = "N constant";
            function inner() { return x; }
        }
        var viaNamespace = N.x;
        var viaRoot = x;
        var viaInner = N.inner();
    )");

    ASSERT_EQ (error, "");
    EXPECT_EQ (f.eval ("viaNamespace").toString(), "N constant");
    EXPECT_EQ (f.eval ("viaRoot").toString(), "root constant");
    EXPECT_EQ (f.eval ("viaInner").toString(), "N constant") << "inside N its own member hides the root's";
}

TEST (ScriptNamespaces, ANamespaceNameNeedsAMember)
{
    ScriptFixture f;
    // Column 10 is the semicolon right after A. A namespace is not a value by itself, so the
    // parser insists on a dot after its name.
    EXPECT_EQ (f.run ("namespace A { const var v = 1; }\nvar a = A;"), "Line 2, column 10: Found ';' when expecting '.'");
}

TEST (ScriptNamespaces, IncludesAreParsedOnceAndRegisterTheirDeclarations)
{
    juce::TemporaryFile file (".js");
    // The second line of the file counts how often it runs: the first run sets included to 1, and
    // another would make it 2.
    ASSERT_TRUE (file.getFile().replaceWithText ("const var FROM_FILE = 4;\nvar included = (typeof included == \"undefined\") ? 1 : included + 1;\n"));
    auto path = file.getFile().getFullPathName();

    ScriptFixture f;
    // The two includes differ only in their quotes, which must not make them two files.
    auto error = f.run ("include(\"" + path + "\");\ninclude('" + path + "');\nvar seen = FROM_FILE;");
    ASSERT_EQ (error, "");
    EXPECT_EQ ((int) f.eval ("seen"), 4);
    EXPECT_EQ ((int) f.eval ("included"), 1) << "an absolute path included twice is parsed once";

    auto& files = f.engine.getRootObject()->getSpecialData().includedFiles;
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files[0]->file, file.getFile());
    EXPECT_TRUE (files[0]->result.wasOk());
}

TEST (ScriptNamespaces, AnIncludeThatIsNotUtf8IsUnreadable)
{
    juce::TemporaryFile file (".js");
    // The byte c3 opens a two-byte UTF-8 sequence, but the quote after it cannot continue one. The
    // data is written raw, with its length of 12 bytes, so that no text conversion changes it.
    ASSERT_TRUE (file.getFile().replaceWithData ("var x = \"\xc3\";", 12));

    // A located error, as for the main file; nothing of the script runs after it.
    ScriptFixture f;
    const auto error = f.run ("include(\"" + file.getFile().getFullPathName() + "\"); var after = 2;");
    EXPECT_TRUE (error.startsWith ("Line 1, column ")) << error;
    EXPECT_TRUE (error.endsWith ("include: " + file.getFile().getFileName() + ": not valid UTF-8")) << error;
    EXPECT_TRUE (f.eval ("x").isUndefined());
    EXPECT_TRUE (f.eval ("after").isUndefined());
}

TEST (ScriptNamespaces, AFileThatIncludesItselfEndsAtItsOwnInclude)
{
    juce::TemporaryFile file (".js");
    auto path = file.getFile().getFullPathName();
    // The path has to be known before the file is written, since the file contains its own path.
    ASSERT_TRUE (file.getFile().replaceWithText ("include(\"" + path + "\");\nreg selfReg = 1;\n"));

    // The pre-pass reads the file once; the main parse refuses the include inside it.
    ScriptFixture f;
    const auto name = file.getFile().getFileName();
    EXPECT_EQ (f.run ("include(\"" + path + "\");"), path + " (1): include: " + name + ": include cycle " + name + " -> " + name);
    EXPECT_TRUE (f.eval ("selfReg").isUndefined()) << "nothing of the file ran";
    // The file is listed once even though its include was refused.
    EXPECT_EQ (f.engine.getNumIncludedFiles(), 1);
}

TEST (ScriptNamespaces, IncludeArgumentsResolveTheDeviceWildcard)
{
    auto folder = quor::test::createUniqueTemporaryFolder ("quor_include");
    ASSERT_TRUE (folder.isDirectory());
    auto desktopFile = folder.getChildFile ("ui_Desktop.js");
    ASSERT_TRUE (desktopFile.replaceWithText ("var device = \"desktop\";"));

    ScriptFixture f;
    auto wildcardPath = folder.getChildFile ("ui_{DEVICE}.js").getFullPathName();
    auto error = f.run ("include(\"" + wildcardPath + "\");");
    // The folder goes before the first check of the result, since a failing ASSERT leaves the test
    // at once and would leave the folder behind. The script has already run, so the file is no
    // longer needed.
    folder.deleteRecursively();
    ASSERT_EQ (error, "");
    EXPECT_EQ (f.eval ("device").toString(), "desktop");

    ScriptFixture missing;
    // This name is relative, so it is not looked up like the absolute paths above; the script
    // carries on as if the include were empty.
    EXPECT_EQ (missing.run ("include(\"relative/embedded.js\"); var after = 1;"), "") << "an unknown embedded script is an empty include";
    EXPECT_EQ ((int) missing.eval ("after"), 1);
}

TEST (ScriptNamespaces, RemovesNamespacesThatNothingUsesAfterThem)
{
    struct Case { const char* code; const char* expected; int removed; };
    // A use counts only if it comes later and its user stays. In the first row nothing uses B, so
    // B goes, and A, used only inside B, goes with it: 2 removed. In the second row B.go() keeps
    // B, and B keeps A. The last row shows that the semicolon after a removed namespace disappears
    // too.
    const Case cases[] = {
        { "namespace A { } namespace B { A.x; } var y;",       "var y;",                                   2 },
        { "namespace A { } namespace B { A.x; } B.go();",      "namespace A { } namespace B { A.x; } B.go();", 0 },
        { "namespace A { }; var a = A.v;",                     "namespace A { }; var a = A.v;",             0 },
        { "namespace Unused { reg r; }; var z = 1;",           "var z = 1;",                               1 },
    };

    for (auto& c : cases)
    {
        int removed = 0;
        EXPECT_EQ (ScriptRoot::ScriptParser::removeUnusedNamespaces (c.code, removed), juce::String (c.expected)) << c.code;
        EXPECT_EQ (removed, c.removed) << c.code;
    }
}

} // namespace quor::script_test

namespace quor::script_test
{

TEST (ScriptNamespaces, ARecursiveInlineFunctionIsReleasedWithItsEngine)
{
    ScriptRoot::InlineFunction::Object::Ptr kept;

    {
        QuorJavascriptEngine engine;
        // Both functions refer to themselves, f by a call and g by its bare name, and g also
        // refers to f. Counted references from those bodies would form cycles that outlive the
        // engine.
        ASSERT_TRUE (engine.execute ("namespace N { inline function f(a) { if (a > 0) N.f(a - 1); return 0; } }\ninline function g() { return N.f(1) + g; }", true, {}).wasOk());
        // This reference is taken on purpose, so that the function can still be inspected after
        // the engine is gone.
        kept = engine.getRootObject()->getSpecialData().findNamespace ("N")->getInlineFunction ("f");
        ASSERT_NE (kept, nullptr);
    }

    EXPECT_EQ (kept->getReferenceCount(), 1) << "the call node inside its own body must not keep the function alive";
    // Destroying the engine also frees the body, so a function object that is kept longer is only
    // an empty shell.
    EXPECT_EQ (kept->body, nullptr);
}

} // namespace quor::script_test

namespace quor::script_test
{

TEST (ScriptNamespaces, BracesDecideWhereThePrepassIs)
{
    QuorJavascriptEngine engine;
    // The first line closes two braces, one for Inner and one for f. Counting only one of them
    // would put the register afterwards into the wrong place.
    auto r = engine.execute ("function f() { namespace Inner { reg r = 1; } }\nreg afterwards = 2;\nnamespace A { reg same; }\nnamespace B { reg same; }", true, {});
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    auto& root = engine.getRootObject()->getSpecialData();
    ASSERT_NE (root.findNamespace ("Inner"), nullptr) << "a namespace inside a function body is still created";
    EXPECT_EQ (root.findNamespace ("Inner")->varRegister.getRegisterIndex ("r"), 0);
    EXPECT_EQ (root.varRegister.getRegisterIndex ("afterwards"), 0) << "the brace closing the function returns the pass to the root";
    EXPECT_EQ (root.findNamespace ("A")->varRegister.getRegisterIndex ("same"), 0);
    EXPECT_EQ (root.findNamespace ("B")->varRegister.getRegisterIndex ("same"), 0) << "one name in two namespaces is two registers";
}

TEST (ScriptNamespaces, ThisOutsideFunctionsIsTheThreadsThisObject)
{
    ScriptFixture f;
    auto* root = f.engine.getRootObject();
    juce::var object (new juce::DynamicObject());

    EXPECT_TRUE (f.eval ("this").isVoid());

    {
        ScriptRoot::ScopedThisOverride outer (*root, object);
        EXPECT_EQ (f.eval ("this"), object);

        {
            // Its end matters as much as its start: having changed nothing, it must not reset the
            // value that the outer override set.
            ScriptRoot::ScopedThisOverride ignored (*root, juce::var::undefined());
            EXPECT_EQ (f.eval ("this"), object) << "an undefined this-object changes nothing";
        }

        EXPECT_EQ (f.eval ("this"), object);
    }

    EXPECT_TRUE (f.eval ("this").isVoid()) << "the override puts the previous value back";
}

} // namespace quor::script_test
