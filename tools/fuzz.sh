#!/usr/bin/env bash
# Fuzzes one of meshlark's fuzz targets with libFuzzer, AddressSanitizer and
# UBSan.
#
#   tools/fuzz.sh TARGET [SECONDS] [LIBFUZZER OPTION...]
#
# TARGET is a folder of fuzz/corpus (model_loader, lzhuf, dds_image). Installs clang
# and libFuzzer with apt when they are missing, builds build-fuzz/fuzz/fuzz_TARGET
# and runs it in one process (one core) for SECONDS (default 300), starting
# from the committed corpus fuzz/corpus/TARGET, with the dictionary
# fuzz/TARGET.dict where there is one. The committed corpus is only read: new inputs go to
# build-fuzz/work/TARGET/corpus, inputs that crash, leak, run out of memory or
# time out go to build-fuzz/work/TARGET/findings, libFuzzer's log to
# build-fuzz/work/TARGET/log. Further options go to libFuzzer as they are and
# win over the defaults here (e.g. -max_len=1048576). Ends with the figures of
# the run; exit code 0 when it found nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: tools/fuzz.sh TARGET [SECONDS] [LIBFUZZER OPTION...]" >&2
  echo "targets: $(ls fuzz/corpus | tr '\n' ' ')" >&2
  exit 2
}

[ $# -ge 1 ] && [ -d "fuzz/corpus/$1" ] || usage
target=$1
shift
seconds=300
if [ $# -ge 1 ] && [[ $1 =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi

# Debian 12's clang is clang 14; libFuzzer comes with its run-time libraries.
packages=(clang libclang-rt-14-dev cmake make libirrlicht-dev libdevil-dev)
. tools/install_packages.sh

libfuzzer_works() {
  echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
    clang++ -fsanitize=fuzzer,address,undefined -x c++ - -o /dev/null 2>/dev/null
}

install_missing_packages
libfuzzer_works || { echo "fuzz.sh: clang++ cannot build a libFuzzer program" >&2; exit 1; }

build=build-fuzz
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DMESHLARK_FUZZ=ON -DMESHLARK_TESTS=OFF \
  -DMESHLARK_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target "fuzz_$target"

work=$build/work/$target
mkdir -p "$work/corpus" "$work/findings"
started=$work/.started
touch "$started"
export UBSAN_OPTIONS=print_stacktrace=1
# An input that runs for 10 s hangs; none of at most 64 KB (the longest
# libFuzzer makes here unless told otherwise) needs a block of 512 MB.
dictionary=()
[ -f "fuzz/$target.dict" ] && dictionary=(-dict="fuzz/$target.dict")
status=0
"$build/fuzz/fuzz_$target" "$work/corpus" "fuzz/corpus/$target" "${dictionary[@]}" \
  -max_total_time="$seconds" -timeout=10 -malloc_limit_mb=512 -max_len=65536 \
  -artifact_prefix="$work/findings/" -print_final_stats=1 "$@" 2>&1 | tee "$work/log" ||
  status=$?

# The figures: libFuzzer's last status line and its final statistics.
stat() { sed -n "s/^stat::$1: *//p" "$work/log" | tail -n 1; }
last=$(grep -E '^#[0-9]+.*cov: ' "$work/log" | tail -n 1 || true)
field() { echo "$last" | sed -n "s/.* $1: \([0-9]*\).*/\1/p"; }
findings=$(find "$work/findings" -type f -newer "$started" | sort)
echo
echo "fuzz.sh: $target, $seconds s: $(stat number_of_executed_units) runs," \
  "$(stat average_exec_per_sec) executions per second, cov $(field cov), ft $(field ft)," \
  "corpus $(field corp) inputs ($(stat new_units_added) new in $work/corpus)," \
  "peak memory $(stat peak_rss_mb) MB"
if [ -n "$findings" ]; then
  echo "fuzz.sh: findings (libFuzzer's exit code $status):"
  echo "$findings" | sed 's/^/  /'
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "fuzz.sh: libFuzzer ended with exit code $status and left no finding; see $work/log"
  exit 1
fi
echo "fuzz.sh: no findings"
