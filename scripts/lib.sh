# SPDX-License-Identifier: MIT
# Shared helpers of the project's scripts. Source it; do not run it.

# need_packages <debian package>...: installs whichever of the packages are missing, with
# apt-get as root (or through sudo), updating the package lists once per run.
need_packages() {
    local missing=()
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local as_root=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || {
            echo "missing packages: ${missing[*]} (install them, or run as root)" >&2
            return 1
        }
        as_root=(sudo)
    fi
    echo "installing: ${missing[*]}"
    # A fresh machine runs its daily apt jobs at boot: wait for their lock rather than fail.
    local wait_for_lock=(-o DPkg::Lock::Timeout=600)
    if [ -z "${ZELK_APT_UPDATED:-}" ]; then
        "${as_root[@]}" apt-get "${wait_for_lock[@]}" update -qq
        export ZELK_APT_UPDATED=1
    fi
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get "${wait_for_lock[@]}" install -y -qq \
        --no-install-recommends "${missing[@]}" >/dev/null
}

# need_i386: lets apt install 32-bit packages (32-bit Wine).
need_i386() {
    dpkg --print-foreign-architectures | grep -qx i386 && return 0
    local as_root=()
    [ "$(id -u)" -ne 0 ] && as_root=(sudo)
    "${as_root[@]}" dpkg --add-architecture i386
    unset ZELK_APT_UPDATED
}

# zelk_exports: the functions that libzelk.so and zelk.dll export, one a line with the bytes of
# its arguments on 32-bit Windows, from the list that the build writes their version script and
# .def files from. zelk_export_names: the names alone, sorted. Both read from the checkout's root,
# where every script runs.
zelk_exports() { awk '!/^[ \t]*(#|$)/ {print $1, $2}' src/platform/exports.list; }
zelk_export_names() { zelk_exports | cut -d' ' -f1 | sort; }

# The packages every native build needs.
BASE_PACKAGES=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev googletest
               libcli11-dev)

# ZELK_JOBS caps the build and test jobs (several builds sharing one machine); else one a core.
jobs_count() { echo "${ZELK_JOBS:-$(nproc 2>/dev/null || echo 2)}"; }
