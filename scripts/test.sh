#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, checks the formatting, then builds (warnings are
# errors) and runs the whole test suite twice: a normal build in build/, whose
# Debian package is then made and checked, and a sanitizer build in
# build-asan/, then fuzzes the decoder and the registry
# hive's parser in build-fuzz/ for ZW_FUZZ_SECONDS each (60 unless set).
# ZW_JOBS sets the build's parallel jobs (all processors unless set).
# The tests of code on worker threads run once more under ThreadSanitizer, in
# build-tsan/.
# Exits non-zero if any of these fails.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
root=$PWD
jobs=${ZW_JOBS:-$(nproc)}

./scripts/setup-deps.sh || exit 1

failed=()

# The checked-in .clang-format, over every source, before anything is built.
echo "== clang-format"
mapfile -t sources < <(find src tests bench fuzz -name '*.cpp' -o -name '*.h' | sort)
clang-format --dry-run --Werror "${sources[@]}" || failed+=(clang-format)

# Each folder of src/ includes only the layers below it.
echo "== layers"
./scripts/check-layers.sh || failed+=(layers)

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

# The package of that build, with lintian, appstreamcli and desktop-file-validate.
if suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZW_WERROR=ON; then
    echo "== build: Debian package"
    ./scripts/check-package.sh build || failed+=(package)
else
    failed+=(build)
fi

# Debug keeps Qt's and the project's assertions alive next to the sanitizers;
# the benchmarks only print figures, so they are left out of this build.
# Leaks are reported and fail a test; the suppressions cover only caches of
# libraries below Qt (see the file for each reason).
ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:print_summary=1" \
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0" \
    suite build-asan -DCMAKE_BUILD_TYPE=Debug -DZW_SANITIZE=ON -DZW_BUILD_BENCH=OFF -DZW_WERROR=ON ||
    failed+=(build-asan)

# ThreadSanitizer, only over the tests whose code runs on worker threads: a
# snapshot read on a thread while typing goes on, and the loader. Qt and the
# other system libraries are not instrumented: what they read and write is not
# checked (ignore_noninstrumented_modules), their locking through pthreads
# still counts; our own code is checked in full. scripts/tsan.supp names the
# hand-overs made inside Qt, each with its reason. The first report fails the
# test. tst_printing is left out: Qt starts the helper programs it runs with
# clone(CLONE_VM | CLONE_VFORK), which ThreadSanitizer takes for a fork of the
# whole threaded process, and from then on it no longer watches the main
# thread, so a run there would pass without looking.
tsan() {
    local tests=(tst_textbuffer tst_fileloader)
    local only
    only="^($(IFS='|' && echo "${tests[*]}"))\$"
    # GCC 12's ThreadSanitizer cannot place its shadow memory under the wider
    # address randomisation of newer kernels; where allowed, it is switched off.
    local fixed=()
    setarch "$(uname -m)" -R true 2>/dev/null && fixed=(setarch "$(uname -m)" -R)
    echo "== build-tsan: configure and build"
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZW_TSAN=ON -DZW_BUILD_BENCH=OFF \
        -DZW_WERROR=ON >/dev/null || return 1
    cmake --build build-tsan -j "$jobs" --target "${tests[@]}" || return 1
    echo "== build-tsan: ctest"
    (cd build-tsan &&
        TSAN_OPTIONS="halt_on_error=1:ignore_noninstrumented_modules=1:print_summary=1:suppressions=$root/scripts/tsan.supp" \
            "${fixed[@]}" ctest -j "$jobs" --output-on-failure --no-tests=error -R "$only")
}
tsan || failed+=(build-tsan)

# libFuzzer through clang, a bounded run of each target; new inputs stay in
# build-fuzz/, the seeds in tests/data are only read, a finding is written to
# build-fuzz/. For a longer run set ZW_FUZZ_SECONDS.
fuzz() {
    local seconds=${ZW_FUZZ_SECONDS:-60}
    CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZW_FUZZ=ON \
        -DZW_WERROR=ON -DZW_FUZZ_SECONDS="$seconds" >/dev/null || return 1
    cmake --build build-fuzz -j "$jobs" || return 1
    echo "== build-fuzz: decoder for $seconds s"
    cmake --build build-fuzz --target run-fuzz || return 1
    echo "== build-fuzz: fuzz_hive for $seconds s"
    mkdir -p build-fuzz/corpus-hive
    build-fuzz/fuzz/fuzz_hive -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix=build-fuzz/ build-fuzz/corpus-hive tests/data/hive >build-fuzz/fuzz_hive.log 2>&1
    local rc=$?
    grep -E '^(Done [0-9]+ runs|SUMMARY|==[0-9]+==ERROR)' build-fuzz/fuzz_hive.log
    ((rc == 0)) || { tail -n 40 build-fuzz/fuzz_hive.log; return 1; }
}
fuzz || failed+=(build-fuzz)

if ((${#failed[@]})); then
    echo "test.sh: failed in: ${failed[*]}" >&2
    exit 1
fi
