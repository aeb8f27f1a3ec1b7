#!/usr/bin/env bash
# Builds the libFuzzer targets with clang++ and runs each for SECONDS seconds on a copy of its
# seed corpus. Exits non-zero when a target does not build or finds a crash, a leak or a hang.
#
#   bash tests/fuzz/run.sh [SECONDS]     (default 60; the build goes to build-fuzz/, or $FUZZ_BUILD)
set -euo pipefail

seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${FUZZ_BUILD:-$root/build-fuzz}
cxx=${FUZZ_CXX:-clang++}

if ! command -v "$cxx" >/dev/null; then
  echo "fuzz: $cxx not found (apt-get install clang)" >&2
  exit 1
fi

flags=(-std=c++20 -g -O1 -Wall -Wextra -Werror
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
       -I"$root/src" -I"$here")

# The sources each target needs besides its own file.
declare -A sources=(
  [fuzz_parse_number]="src/console/numbers.cpp src/console/errors.cpp"
  [fuzz_number_item]="src/console/numbers.cpp src/console/errors.cpp"
  [fuzz_bank_cursor]="src/bank/bank_cursor.cpp src/console/numbers.cpp src/console/errors.cpp"
  [fuzz_key_decoder]="src/terminal/key_decoder.cpp src/console/cp866.cpp"
  [fuzz_line_editor]="src/console/line_editor.cpp src/terminal/key_decoder.cpp src/console/cp866.cpp"
)
targets=(fuzz_parse_number fuzz_number_item fuzz_bank_cursor fuzz_key_decoder fuzz_line_editor)

mkdir -p "$out/bin" "$out/logs" "$out/artifacts"

echo "fuzz: building ${#targets[@]} targets in $out"
pids=()
for t in "${targets[@]}"; do
  files=("$here/$t.cpp")
  for s in ${sources[$t]}; do files+=("$root/$s"); done
  "$cxx" "${flags[@]}" "${files[@]}" -o "$out/bin/$t" >"$out/logs/$t.build" 2>&1 &
  pids+=($!)
done
built=0
for i in "${!targets[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "fuzz: ${targets[$i]} does not build:" >&2
    cat "$out/logs/${targets[$i]}.build" >&2
    built=1
  fi
done
((built == 0)) || exit 1

# All targets run side by side for the same wall time, each on its own copy of the corpus.
echo "fuzz: running each target for $seconds s"
pids=()
for t in "${targets[@]}"; do
  work="$out/corpus/$t"
  rm -rf "$work"
  mkdir -p "$work"
  cp "$here/corpus/$t/"* "$work/"
  rm -f "$out/artifacts/$t-"*
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1} \
    "$out/bin/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$out/artifacts/$t-" "$work" >"$out/logs/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then status=0; else status=$?; fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/logs/$t.log" | grep -o '[0-9]*$' || true)
  if ((status != 0)) || compgen -G "$out/artifacts/$t-*" >/dev/null; then
    echo "fuzz: $t FAILED (exit $status); log $out/logs/$t.log" >&2
    grep -E 'ERROR|check failed|runtime error|SUMMARY|Test unit written' "$out/logs/$t.log" | head -20 >&2 || true
    failed=1
  else
    echo "fuzz: $t ok, ${runs:-?} runs"
  fi
done
exit $failed
