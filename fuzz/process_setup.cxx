// Every fuzz target runs in the process state the runner starts with: the upward hooks installed.
#include "builtin/hooks.h"

namespace {
const bool kHooksReady = [] {
    Builtin_InstallHooks();
    return true;
}();
}  // namespace
