#include "Dispatchable.h"

namespace quor
{

Dispatchable::~Dispatchable()
{
    masterReference.clear();
}

} // namespace quor
