// libFuzzer entry for the lookup of a link's page or folder below a documentation folder: the
// link text comes from a page, and its URL form may name an entry by its exact name, in any
// case, with the ".md" the URL dropped or by the URL form of the entry's name ("Page One.md"
// for "/page-one").
//
// Any outcome but a lookup that stays below the folder and gives the same answer with the
// cached folder listings as without them is a finding: a crash, a sanitizer report, a file
// outside the folder, two answers, a hang (every input has 5 seconds, tools/fuzz/FuzzTimeout.h).
// Build with clang (CXX=clang++, -DQUOR_BUILD_FUZZERS=ON) and run
//   ./quor-markdown-link-fuzzer -max_total_time=600 -max_len=256 /tmp/link-fuzz tools/fuzz/seeds/markdown-link

#include "tools/markdown/MarkdownLink.h"
#include "tools/platform/ResolvedPath.h"
#include "tools/platform/UniqueFolder.h"
#include "tools/text/Utf8.h"
#include "tools/fuzz/FuzzTimeout.h"

#include <cstring>

namespace
{
/** The documentation folder every input looks in, a folder of its own in the temporary folder,
    made once and removed at exit: names its URL form keeps and names it changes, in the root
    and below. */
const juce::File& documentationFolder()
{
    static const quor::ScopedUniqueFolder own ("quor-link-fuzz");
    static const bool filled = [] {
        const char* const pages[] = { "plain.md", "Page One.md", "01 Intro.md", "What (and Why)?.md", "page-one.md",
                                      "My Guide/Deep Page.md", "My Guide/Readme.md", "guide.md/inner.md",
                                      "\xc3\x9cnter Folder.md/\xc3\x96l; Wasser.md", "images/My Picture.png" };

        for (const auto* p : pages)
        {
            const auto f = own.getChildFile (juce::String::fromUTF8 (p));
            f.getParentDirectory().createDirectory();
            f.replaceWithText ("---\nkeywords: Page\n---\n# Page\n", false, false, nullptr);
        }

        return true;
    }();

    (void) filled;
    return own.get();
}

bool staysBelow (const juce::File& f, const juce::File& root)
{
    return f == juce::File() || f == root || ! f.exists() || quor::ResolvedPath::isBelow (f, root);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace quor;

    const auto* chars = reinterpret_cast<const char*> (data);

    // A link text is a page's text, which the reader has checked for UTF-8 and zero bytes.
    if (size > 512 || std::memchr (chars, 0, size) != nullptr || ! utf8::isValid (chars, size))
        return 0;

    const auto& root = documentationFolder();
    const auto text = juce::String::fromUTF8 (chars, (int) size);

    const MarkdownLink unlisted (root, text);
    const auto unlistedPage = unlisted.getMarkdownFile();
    const auto unlistedFolder = unlisted.getDirectory();

    const MarkdownLink::ScopedFolderListings listings;
    const MarkdownLink listed (root, text);

    if (listed.getKind() != unlisted.getKind() || listed.getFile() != unlisted.getFile()
        || listed.getMarkdownFile() != unlistedPage || listed.getDirectory() != unlistedFolder)
        __builtin_trap();

    for (const auto& f : { listed.getFile(), unlistedPage, unlistedFolder })
        if (! staysBelow (f, root))
            __builtin_trap();

    return 0;
}
