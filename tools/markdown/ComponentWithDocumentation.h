#pragma once

#include "tools/markdown/MarkdownLink.h"

namespace quor
{

/** A component that can name the documentation page of what it shows now (an editor whose
    completion list has a method selected names that method's page). An empty link means
    there is nothing to point to at the moment.

    Thread contract: asked on the message thread, like the component itself.
*/
class ComponentWithDocumentation
{
public:
    virtual ~ComponentWithDocumentation() = default;

    virtual MarkdownLink getDocumentationLink() const = 0;
};

} // namespace quor
