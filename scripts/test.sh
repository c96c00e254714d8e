#!/usr/bin/env bash
# Installs what is missing, checks the formatting, then builds (warnings are
# errors) and runs the whole test suite twice: a normal build in build/ and a
# sanitizer build in build-asan/. Exits non-zero if any of these fails.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
root=$PWD
jobs=${ZW_JOBS:-$(nproc)}

./scripts/setup-deps.sh || exit 1

failed=()

# The checked-in .clang-format, over every source, before anything is built.
echo "== clang-format"
mapfile -t sources < <(find src tests bench -name '*.cpp' -o -name '*.h' | sort)
clang-format --dry-run --Werror "${sources[@]}" || failed+=(clang-format)

# Configures, builds and tests one build directory; extra arguments go to cmake.
suite() {
    local dir=$1
    shift
    echo "== $dir: configure and build"
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null || return 1
    cmake --build "$dir" -j "$jobs" || return 1
    echo "== $dir: ctest"
    (cd "$dir" && ctest -j "$jobs" --output-on-failure --no-tests=error)
}

suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZW_WERROR=ON || failed+=(build)

# Debug keeps Qt's and the project's assertions alive next to the sanitizers;
# the benchmarks only print figures, so they are left out of this build.
# Leaks are reported and fail a test; the suppressions cover only caches of
# libraries below Qt (see the file for each reason).
ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:print_summary=1" \
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0" \
    suite build-asan -DCMAKE_BUILD_TYPE=Debug -DZW_SANITIZE=ON -DZW_BUILD_BENCH=OFF -DZW_WERROR=ON ||
    failed+=(build-asan)

if ((${#failed[@]})); then
    echo "test.sh: failed in: ${failed[*]}" >&2
    exit 1
fi
