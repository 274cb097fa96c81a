#!/bin/sh
# Times one copy of 200000 records two ways in one run: korcopy -b recs
# recs2 (a new destination, through the dictionary), and the 4GL program
# tests/programs/bench/rec_copy.spl under korspl -b (GET FIRST and NEXT,
# INSERT, one transaction) making the same copy into recs3.  The records
# are those of the record benchmarks (100 bytes: a unique numeric id, a
# 10-character name with duplicates), written by rec_insert.spl.  Prints
# both times, records per second and the ratio korcopy / 4GL, and checks
# with rec_sum.spl that both destinations hold the same count and sum of
# ids.  Exit 1 when they differ.
#   bench/tools/korcopy_copy.sh [build-dir]     (default: build)
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
case "$build" in /*) ;; *) build=$top/$build ;; esac
for p in bin/korcmp bin/korspl bin/korcopy bin/kordict-standin; do
  [ -x "$build/$p" ] || { echo "korcopy_copy: $build/$p not built" >&2; exit 2; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/korcopyXXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
"$top/tests/support/make_install.sh" "$work/korvel" "$build/bin"
export KORVEL="$work/korvel/" KORPATH="$work" TMPDIR="$work" KORDICT="$work/bench" KORVEL_HEADLESS=1
cat > "$work/bench.dict" <<'EOT'
version "BENCH 1.0"
field rec-id N 9
field rec-name A 10
field rec-pad A 84
object recs type I file "recs"
  record rec-id rec-name rec-pad
  key unique rec-id
  key dups rec-name
object recs2 type I file "recs2"
  record rec-id rec-name rec-pad
  key unique rec-id
  key dups rec-name
EOT
"$build/bin/kordict-standin" build "$work/bench.dict" "$work/bench"
for p in rec_insert rec_copy rec_sum; do
  cp "$top/tests/programs/bench/$p.spl" "$work/"
  (cd "$work" && "$build/bin/korcmp" -l -n $p.spl >/dev/null)
done
(cd "$work" && "$build/bin/korspl" -b -p "$work/filled" rec_insert </dev/null)

now() { date +%s%N; }
elapsed() { echo "$1 $2" | awk '{ printf "%.3f", ($2 - $1) / 1e9 }'; }
ratio() { echo "$1 $2" | awk '{ if ($2 > 0) printf "%.2f", $1 / $2; else print "-" }'; }
rate() { echo "$1 $2" | awk '{ if ($2 > 0) printf "%.0f", $1 / $2; else print "-" }'; }
sum() {
  rm -f "$work/sum"
  (cd "$work" && REC_FILE=$1 "$build/bin/korspl" -b -p "$work/sum" rec_sum </dev/null)
  tr '\n' ' ' < "$work/sum"
}

t0=$(now)
(cd "$work" && "$build/bin/korcopy" -b recs recs2 </dev/null) || { echo "korcopy_copy: korcopy failed" >&2; exit 1; }
t1=$(now)
(cd "$work" && "$build/bin/korspl" -b -p "$work/copied" rec_copy </dev/null)
t2=$(now)
kt=$(elapsed "$t0" "$t1")
st=$(elapsed "$t1" "$t2")
set -- $(sum recs2)
kc=$1 ks=$2
set -- $(sum recs3)
sc=$1 ss=$2

printf '%-10s %10s %12s  %s\n' copy seconds "records/s" "count checksum"
printf '%-10s %10s %12s  %s\n' korcopy "$kt" "$(rate "$kc" "$kt")" "$kc $ks"
printf '%-10s %10s %12s  %s\n' "4GL" "$st" "$(rate "$sc" "$st")" "$sc $ss"
printf 'ratio korcopy / 4GL: %s\n' "$(ratio "$kt" "$st")"
if [ "$kc" != "$sc" ] || [ "$ks" != "$ss" ] || [ "$kc" = 0 ]; then
  echo "DIFFER: korcopy $kc $ks, 4GL $sc $ss"
  exit 1
fi
exit 0
