#!/bin/bash
# Times the start of a small program: a three-line procedure that sets and
# returns one field (compiled with korcmp -l -n), run N times with
# `korspl -b -p r small`, beside /bin/true in the same run.  For each
# command prints the best and the median of the N runs: of the processor
# time (perf's task-clock, user and system, the steadier figure on a
# shared machine; without a usable perf, the mean from the shell's
# children times) and of the elapsed time, and the ratio korspl//bin/true.
# The installation and the program lie in /dev/shm where there is one, so
# that writing the result file costs no disk wait.  Further korspl
# binaries given after the build directory (an older build, say) are
# timed in the same run, and so is the korspl linked with the headless
# front end only (bench-programs/korspl-headless, when built): the ratio of
# the korspl that links Qt to it is printed (aimed at 1.2 at most).  Two
# more pairs follow in the same run: a program that does nothing but
# write the result, linked with the shared C++ runtime and with the
# runtime in itself (bench-programs/start-floor-*: the floor of the first
# ratio, since a program that may load Qt must carry the shared runtime),
# and the start of the same small program on Qt's offscreen platform (the
# main window made, the program run, the window closed) against the
# headless one.  The key store is one of the run's own.
# Exit 1 when a run fails or returns another value.
#   bench/interp/start_time.sh [build-dir [korspl...]]   (default: build; N=50)
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
case "$build" in /*) ;; *) build=$top/$build ;; esac
[ $# -gt 0 ] && shift
extra=()
for k in "$@"; do case "$k" in /*) extra+=("$k") ;; *) extra+=("$PWD/$k") ;; esac; done
headless_only=$build/bench-programs/korspl-headless
[ -x "$headless_only" ] && extra+=("$headless_only")
floor_shared=$build/bench-programs/start-floor-shared
floor_static=$build/bench-programs/start-floor-static
runs=${N:-50}
for p in korcmp korspl; do
  [ -x "$build/bin/$p" ] || { echo "start_time: $build/bin/$p not built" >&2; exit 2; }
done
base=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
work=$(mktemp -d "$base/starttimeXXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
"$top/tests/support/make_install.sh" "$work/korvel" "$build/bin"
printf 'PROCEDURE main RETURNING s PIC 9(4)\nSET s = 1\nEND-PROCEDURE\n' > "$work/small.spl"
export KORVEL="$work/korvel/" KORPATH="$work" TMPDIR="$work" XDG_CONFIG_HOME="$work/config"
# every korspl row but the Qt one runs headless, whatever the session has
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
cd "$work"
"$build/bin/korcmp" -l -n small.spl >/dev/null

perf_ok=0
if command -v perf >/dev/null 2>&1 &&
   perf stat -x, -e task-clock -o "$work/probe" /bin/true 2>/dev/null &&
   grep -q task-clock "$work/probe"; then
  perf_ok=1
fi

# best and median of the numbers in a file, one a line, three decimals
best_median() {
  sort -g "$1" | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.3f %.3f\n", v[1], m }'
}
# the shell's children's processor seconds so far (user + system) into $cpu_now
child_cpu() {
  times > "$work/times"
  cpu_now=$(awk 'NR == 2 { gsub(/[ms]/, " "); print $1 * 60 + $2 + $3 * 60 + $4 }' "$work/times")
}

# time NAME COMMAND...: N runs; sets $cpu_best $cpu_median $wall_best $wall_median (ms)
time_runs() {
  local name=$1; shift
  : > "$work/$name.cpu"; : > "$work/$name.wall"
  local c0 c1 t0 t1 i got
  child_cpu; c0=$cpu_now
  for ((i = 0; i < runs; i++)); do
    # the processor time under perf, the elapsed time of a plain run
    [ $perf_ok = 1 ] && perf stat -x, -e task-clock -o "$work/stat" "$@" </dev/null >/dev/null &&
      awk -F, '/task-clock/ { print $1 }' "$work/stat" >> "$work/$name.cpu"
    : > r
    t0=$EPOCHREALTIME
    "$@" </dev/null >/dev/null
    t1=$EPOCHREALTIME
    # microseconds, with no program started for the sum
    echo $(( ${t1/./} - ${t0/./} )) >> "$work/$name.wall"
    got=
    read -r got < r || true
    if [ "$name" != true ] && [ "$got" != 1 ]; then
      echo "start_time: $* returned '$got', not 1" >&2
      exit 1
    fi
  done
  child_cpu; c1=$cpu_now
  awk '{ printf "%.3f\n", $1 / 1000 }' "$work/$name.wall" > "$work/$name.ms"
  read -r wall_best wall_median < <(best_median "$work/$name.ms")
  if [ $perf_ok = 1 ]; then
    read -r cpu_best cpu_median < <(best_median "$work/$name.cpu")
  else
    cpu_best=-
    cpu_median=$(echo "$c0 $c1 $runs" | awk '{ printf "%.3f", ($2 - $1) * 1000 / $3 }')
  fi
}
ratio() { echo "$1 $2" | awk '{ if ($1 != "-" && $2 > 0) printf "%.2f", $1 / $2; else print "-" }'; }

if [ $perf_ok = 1 ]; then
  echo "start of a small program, $runs runs each: processor time (perf task-clock) and elapsed, ms"
else
  echo "start of a small program, $runs runs each: processor time (mean of the runs; no perf) and elapsed, ms"
fi
printf '%-40s %9s %9s %9s %9s\n' command "cpu best" "cpu med" "wall best" "wall med"
time_runs true /bin/true
t_cpu=$cpu_median; t_wall=$wall_median
printf '%-40s %9s %9s %9s %9s\n' /bin/true "$cpu_best" "$cpu_median" "$wall_best" "$wall_median"
n=0
for k in "$build/bin/korspl" "${extra[@]}"; do
  n=$((n + 1))
  time_runs "korspl$n" "$k" -b -p r small
  printf '%-40s %9s %9s %9s %9s   (median / true: cpu %s, wall %s)\n' "${k#"$top"/}" \
    "$cpu_best" "$cpu_median" "$wall_best" "$wall_median" "$(ratio "$cpu_median" "$t_cpu")" "$(ratio "$wall_median" "$t_wall")"
  [ $n = 1 ] && { q_cpu=$cpu_median; q_wall=$wall_median; }
  [ "$k" = "$headless_only" ] && { h_cpu=$cpu_median; h_wall=$wall_median; }
done
row() {
  printf '%-40s %9s %9s %9s %9s\n' "${1#"$top"/}" "$cpu_best" "$cpu_median" "$wall_best" "$wall_median"
}
if [ -x "$floor_shared" ] && [ -x "$floor_static" ]; then
  time_runs floor_shared "$floor_shared" -b -p r small; row "$floor_shared"
  fs_cpu=$cpu_median; fs_wall=$wall_median
  time_runs floor_static "$floor_static" -b -p r small; row "$floor_static"
  ff_cpu=$cpu_median; ff_wall=$wall_median
fi
if [ -f "$build/lib/kor_gui_qt.so" ]; then
  export QT_QPA_PLATFORM=offscreen
  time_runs qt "$build/bin/korspl" -p r small
  unset QT_QPA_PLATFORM
  row "$build/bin/korspl on Qt (offscreen)"
  qt_cpu=$cpu_median; qt_wall=$wall_median
fi
if [ -n "${h_cpu:-}" ]; then
  printf 'korspl with Qt linked / headless only: cpu %s, wall %s (aim: 1.20 at most)\n' \
    "$(ratio "$q_cpu" "$h_cpu")" "$(ratio "$q_wall" "$h_wall")"
fi
if [ -n "${fs_cpu:-}" ]; then
  printf 'shared C++ runtime / runtime in the program, doing nothing: cpu %s, wall %s\n' \
    "$(ratio "$fs_cpu" "$ff_cpu")" "$(ratio "$fs_wall" "$ff_wall")"
  if [ -n "${h_cpu:-}" ]; then
    printf 'headless korspl plus that cost, / headless only (the floor of the ratio): cpu %s, wall %s\n' \
      "$(echo "$h_cpu $fs_cpu $ff_cpu" | awk '{ printf "%.2f", ($1 + $2 - $3) / $1 }')" \
      "$(echo "$h_wall $fs_wall $ff_wall" | awk '{ printf "%.2f", ($1 + $2 - $3) / $1 }')"
  fi
fi
if [ -n "${qt_cpu:-}" ] && [ -n "${h_cpu:-}" ]; then
  printf 'korspl on Qt (offscreen) / headless only: cpu %s, wall %s\n' \
    "$(ratio "$qt_cpu" "$h_cpu")" "$(ratio "$qt_wall" "$h_wall")"
fi
