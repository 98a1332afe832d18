// Target numbers of the compiled code: what a dotted variable access, a with-block or an
// instance routine names. 0 to 99999 are object indexes (every instance of the object and its
// descendants), TARGET_FIRST_INSTANCE_ID and above instance ids.
#pragma once

enum InstanceTarget : int {
    TARGET_SELF = -1,
    TARGET_OTHER = -2,
    TARGET_ALL = -3,
    TARGET_NOONE = -4,
    TARGET_GLOBAL = -5,
    // The built-in variables, which belong to self.
    TARGET_BUILTIN = -6,
    // The running function's locals: no instance.
    TARGET_LOCAL = -7,
    // A value taken from the stack: no object of its own.
    TARGET_STACKTOP = -9,
};

constexpr int TARGET_FIRST_INSTANCE_ID = 100000;
