// SPDX-License-Identifier: MIT
#include "environment.h"

#include <cstdlib>

// The final 1 makes setenv replace a value already set.
void set_environment(const char *name, const char *value) {
    (void)setenv(name, value, 1);
}

void unset_environment(const char *name) {
    (void)unsetenv(name);
}
