// SPDX-License-Identifier: MIT
#include "environment.h"

#include <cstdlib>

void set_environment(const char *name, const char *value) {
    (void)_putenv_s(name, value);
}

// An empty value removes the variable on Windows.
void unset_environment(const char *name) {
    (void)_putenv_s(name, "");
}
