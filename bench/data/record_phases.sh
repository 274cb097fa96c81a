#!/bin/sh
# Times three phases of record work two ways in one run: the 4GL programs
# tests/programs/bench/rec_insert.spl, rec_scan.spl and rec_lookup.spl
# under korspl -b (200000 records of 100 bytes with a unique numeric id and
# a 10-character name with duplicates: inserted in one transaction, read
# in id order with GET FIRST and NEXT, read each once by key in the order
# id = i * 7919 mod 200000), and the C++ baseline bench-bin/record_phases
# making the same record manager calls on a file of the same
# specification with the same records.  Prints both times per phase and
# their ratio, and checks that both read the same count and checksum.
# Exit 1 when they differ.  A last line gives the fixed cost inside each
# 4GL time: rec_open.spl (start, OPEN, one GET FIRST, CLOSE, exit).
#   bench/data/record_phases.sh [build-dir]     (default: build)
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
case "$build" in /*) ;; *) build=$top/$build ;; esac
for p in bin/korcmp bin/korspl bench-bin/record_phases; do
  [ -x "$build/$p" ] || { echo "record_phases: $build/$p not built" >&2; exit 2; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/recphasesXXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
"$top/tests/support/make_install.sh" "$work/korvel" "$build/bin"
export KORVEL="$work/korvel" KORPATH="$work" TMPDIR="$work"
for p in rec_insert rec_scan rec_lookup rec_open; do
  cp "$top/tests/programs/bench/$p.spl" "$work/"
  (cd "$work" && "$build/bin/korcmp" -l -n $p.spl >/dev/null)
done

now() { date +%s%N; }
elapsed() { echo "$1 $2" | awk '{ printf "%.3f", ($2 - $1) / 1e9 }'; }
ratio() { echo "$1 $2" | awk '{ if ($2 > 0) printf "%.2f", $1 / $2; else print "-" }'; }

# The 4GL phases: "PHASE SECONDS COUNT CHECKSUM" each.
for p in insert scan lookup; do
  rm -f "$work/result"
  t0=$(now)
  (cd "$work" && "$build/bin/korspl" -b -p "$work/result" rec_$p)
  t1=$(now)
  echo "$p $(elapsed "$t0" "$t1") $(tr '\n' ' ' < "$work/result")"
done > "$work/kor.txt"
rm -f "$work/result"
t0=$(now)
(cd "$work" && "$build/bin/korspl" -b -p "$work/result" rec_open)
t1=$(now)
fixed=$(elapsed "$t0" "$t1")
(cd "$work" && "$build/bench-bin/record_phases" recs.btr base.btr) > "$work/base.txt"

status=0
printf '%-8s %10s %10s %7s  %s\n' phase "korspl s" "C++ s" ratio "count checksum"
while read -r phase kt kc ks; do
  set -- $(grep "^$phase " "$work/base.txt")
  bt=$2 bc=$3 bs=$4
  agree="$kc $ks"
  if [ "$kc" != "$bc" ] || [ "$ks" != "$bs" ]; then
    agree="DIFFER: korspl $kc $ks, C++ $bc $bs"
    status=1
  fi
  printf '%-8s %10s %10s %7s  %s\n' "$phase" "$kt" "$bt" "$(ratio "$kt" "$bt")" "$agree"
done < "$work/kor.txt"
printf '%-8s %10s\n' fixed "$fixed"
exit $status
