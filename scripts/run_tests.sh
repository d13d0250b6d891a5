#!/usr/bin/env bash
# The whole test suite, as CI runs it:
#   1. a build with -Wall -Wextra -Wpedantic as errors, and every test
#      (those of label mpi run quorvane-mpi and the cluster tests under
#      `mpirun -n 2` and `-n 3`, and compare with quorvane byte for byte);
#   2. the same under AddressSanitizer + UndefinedBehaviorSanitizer;
#   3. the sweep (its tests and a whole command on two threads) under
#      ThreadSanitizer (clang);
#   4. clang-format --dry-run --Werror on every source file.
# Installs what it needs first (scripts/install_deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install_deps.sh

JOBS=${JOBS:-$(nproc)}

# Every build folder is configured afresh: a cache left by an earlier run
# (another compiler, other options) must not decide what is tested.
fresh() { rm -rf "$1"; }

echo "== build (warnings as errors)"
fresh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build -j"$JOBS"
echo "== tests"
ctest --test-dir build --output-on-failure -j"$JOBS"

echo "== build (address + undefined behaviour sanitizers)"
fresh build-asan
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_SANITIZE=ON \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build-asan -j"$JOBS"
echo "== tests under sanitizers"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$JOBS"

echo "== parallel sweep under ThreadSanitizer (clang, its OpenMP runtime)"
fresh build-tsan
CXX=clang++ cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVANE_TSAN=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build-tsan -j"$JOBS" --target unit_tests quorvane
export TSAN_OPTIONS="ignore_noninstrumented_modules=1 halt_on_error=1"
OMP_NUM_THREADS=2 ./build-tsan/unit_tests \
  --gtest_filter='RunSweep*:RandomSeed*:SelgrimX*'
# The whole command: runs handed out over two threads, each inference's
# candidates scored as tasks of the same team.
tsan_dir=$(mktemp -d)
./build-tsan/quorvane -f tests/data/three_binary.txt -T symbolic -B 1 -E 3 \
  -n 3 -e 0.01 --threads 2 -q -l "$tsan_dir/r.log" -m -w "$tsan_dir/"
test -s "$tsan_dir/r.log"
rm -rf "$tsan_dir"
unset TSAN_OPTIONS

echo "== clang-format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
echo "all checks passed"
