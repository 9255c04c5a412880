// SPDX-License-Identifier: MIT
// A module as the library's own are made, built once for this build's interface, once for another
// build's and once without saying which: what the loader must take and refuse.

#include <Skewline/report/Modules.h>

#ifndef SKEWLINE_TEST_NOT_A_MODULE
SKEWLINE_MODULE_INTERFACE_FUNCTION
#endif

extern "C" Q_DECL_EXPORT int SkewlineTestModuleAnswer() { return 42; }
