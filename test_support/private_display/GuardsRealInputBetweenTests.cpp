// Linked into every test program with real input on a private display
// (quor_add_private_display_tests): after each test, what it left of its input (held buttons,
// a pointer grab, a modal component) is ended before the next test's windows get theirs.
#include "quor_test/RealInputGuard.h"

namespace
{
[[maybe_unused]] const bool guarded = quor::test::guardRealInputBetweenTests();
}
