#!/bin/sh
# The order application end to end in an installation of its own:
#
#   run_app.sh BUILD ROOT OUT
#
# lays out a KORVEL installation under ROOT (tests/support/make_install.sh),
# builds the dictionary from orders.dict with the dictionary builder,
# compiles every program, loads the generated customers, products and
# orders in batch mode, runs the menu headless with the key script
# keys/session.keys (customer maintenance: a find, a step, a new
# customer entered and corrected; a find of an order, then an order of
# three lines for the new customer; the
# enquiry's window; the report printed to a text spool), prints the report again as an XML report with its style sheet
# (turned into HTML by xsltproc), runs the enquiries orders.enq (a
# listing, through korlst) and orders-rpt.enq (a report, through korrpt)
# with korsql into spool files and HTML pages, and dumps every file by key.
# OUT gets what a person checks:
#   NAME.dump       the screens where the key script says "dump NAME", as
#                   the headless front end dumps them
#   report.txt      the report as the report manager's conversion gives it
#   report.html     the XML report through its style sheet
#   enquiries/      orders.spool, the listing's spool file as korlst wrote
#                   it, orders.htm its HTML table page, orders.txt the
#                   spool through the report manager's conversion
#   enquiries-rpt/  the same of orders-rpt.enq through korrpt (only when
#                   the installation has korrpt), its page preformatted
#   orders.xml      the listing as an XML report
#   files/NAME.txt  each data file by key (btrdump), FILE.count its count
#   errors.txt      the messages of the wrong-input sessions (errors*.keys)
#   files-after-errors/  the files again after it: the same as files/
#   load.txt        what the loader returned
#   run.log         everything the programs said
# Exit code 0, or 1 with the step that failed on standard error.
set -eu
build=$(cd "${1:?build directory}" && pwd)
root=${2:?installation root}
out=${3:?output directory}
here=$(cd "$(dirname "$0")" && pwd)
bin="$build/bin"

fail() { echo "run_app: $*" >&2; exit 1; }

mkdir -p "$root" "$out/files"
root=$(cd "$root" && pwd)
out=$(cd "$out" && pwd)
sh "$here/../../tests/support/make_install.sh" "$root/" "$bin"
app="$root/app"
rm -rf "$app"
mkdir -p "$app/spool" "$app/xml"
cp "$here"/*.spl "$here"/*.enq "$here/orders.dict" "$app/"
cp "$here"/keys/*.keys "$app/"
cd "$app"
export KORVEL="$root/" KORPATH="$app" TMPDIR="$app" KORCMPINC="" KORDICT="$app/orders"
export KORVMTDIR="" KORQVDPATH="" KORBATCHLOG=""
log="$out/run.log"
: >"$log"

"$bin/kordict-standin" build orders.dict "$app/orders" >>"$log" 2>&1 || fail "the dictionary was not built (see $log)"

# Every program compiles.
for p in load enquiry report menu custmaint orderent; do
  "$bin/korcmp" -l "$p.spl" >>"$log" 2>&1 || fail "$p.spl did not compile (see $log)"
done

"$bin/korspl" -b -p "$out/load.txt" load 200 40 300 0 >>"$log" 2>&1 || fail "the load failed (see $log)"

# A key script's "dump NAME" lines write OUT/NAME.dump.
script() { sed "s|^dump \([a-z-]*\)\$|dump $out/\1.dump|" "$1.keys" >"$1.run.keys"; }

rm -f "$out"/*.dump
script session
KORXMLREPORTS=no REPORTDIR="$app/spool" KORVEL_HEADLESS=1 KORVEL_KEYS="$app/session.run.keys" \
  "$bin/korspl" menu >>"$log" 2>&1 || fail "the session on the menu failed (see $log)"
grep -q "Internal error" "$log" && fail "a program stopped with an internal error (see $log)"
spool=$(ls "$app"/spool/'#P'* 2>/dev/null | head -1)
[ -n "$spool" ] || fail "the report left no spool file"
"$root/bin/korprint" -t "$spool" "$out/report.txt" || fail "the spool file could not be read"

KORXMLREPORTS=yes REPORTDIR="$app/xml" "$bin/korspl" -b report 1001 1040 >>"$log" 2>&1 ||
  fail "the XML report failed (see $log)"
xml=$(ls "$app"/xml/*.xml 2>/dev/null | head -1)
[ -n "$xml" ] && [ -f "${xml%.xml}.xsl" ] || fail "the XML report or its style sheet is missing"
xsltproc -o "$out/report.html" "${xml%.xml}.xsl" "$xml" >>"$log" 2>&1 || fail "xsltproc could not apply the style sheet"

# The enquiries through korsql: each spooled as text in batch (-r -b,
# through the runner into a numbered spool file) and written as an HTML
# page (-H a table, -h preformatted).  orders.enq goes through korlst,
# orders-rpt.enq through korrpt when the installation has it.
enquiry() {
  name=$1 dir=$2 page=$3
  mkdir -p "$out/$dir" "$app/spool-$name"
  rm -f "$out/$dir"/* "$app/spool-$name"/*
  KORXMLREPORTS=no REPORTDIR="$app/spool-$name" "$bin/korsql" -r -b "$name" >>"$log" 2>&1 ||
    fail "korsql -r -b $name failed (see $log)"
  spool=$(ls "$app/spool-$name"/'#P'* 2>/dev/null | head -1)
  [ -n "$spool" ] || fail "$name.enq left no spool file"
  cp "$spool" "$out/$dir/$name.spool"
  "$root/bin/korprint" -t "$spool" "$out/$dir/$name.txt" >>"$log" 2>&1 || fail "the spool file of $name.enq could not be read"
  "$bin/korsql" "$page" "$out/$dir/$name.htm" "$name" >>"$log" 2>&1 || fail "korsql $page $name failed (see $log)"
}
enquiry orders enquiries -H
if [ -x "$root/bin/korrpt" ]; then
  enquiry orders-rpt enquiries-rpt -h
else
  echo "run_app: no korrpt in the installation: orders-rpt.enq not run" >>"$log"
fi
mkdir -p "$app/xml-orders"
rm -f "$app/xml-orders"/*
KORXMLREPORTS=yes REPORTDIR="$app/xml-orders" "$bin/korsql" -b orders >>"$log" 2>&1 ||
  fail "the listing as an XML report failed (see $log)"
xml=$(ls "$app"/xml-orders/*.xml 2>/dev/null | head -1)
[ -n "$xml" ] || fail "the listing left no XML report"
cp "$xml" "$out/orders.xml"

# Each file by key into directory $1, its record count beside it.
dump_files() {
  mkdir -p "$1"
  for f in cities customers products orders lines; do
    "$bin/btrdump" -c "$f.btr" >>"$log" 2>&1 || fail "$f.btr does not check (see $log)"
    "$bin/btrdump" "$f.btr" | sed -n '/^records by key 0:/,$p' >"$1/$f.txt"
    "$bin/btrdump" -s "$f.btr" | sed -n 's/.* \([0-9][0-9]*\) records,.*/\1/p' >"$1/$f.count"
  done
}
dump_files "$out/files"

# What users get wrong, on customer maintenance (keys/errors.keys), order
# entry (keys/errors-orders.keys) and a customer another process holds
# (keys/errors-lock.keys): the messages go to errors.txt, and the files
# after it to files-after-errors, which must hold what files holds.
script errors
KORVEL_HEADLESS=1 KORVEL_KEYS="$app/errors.run.keys" "$bin/korspl" custmaint 2>"$out/errors.txt" ||
  fail "the wrong-input session failed (see $out/errors.txt)"
script errors-orders
KORVEL_HEADLESS=1 KORVEL_KEYS="$app/errors-orders.run.keys" "$bin/korspl" orderent 2>>"$out/errors.txt" ||
  fail "the wrong-input session on order entry failed (see $out/errors.txt)"
# A second process holds customer 1005 (tests/support/lock_holder, its
# key the number's four bytes) while keys/errors-lock.keys corrects it.
marker="$app/held"
"$bin/lock_holder" "$app/customers.btr" hex:ed030000 "$marker" &
holder=$!
i=0
while [ ! -e "$marker" ] && [ $i -lt 500 ]; do sleep 0.01; i=$((i + 1)); done
if [ ! -e "$marker" ]; then kill $holder 2>/dev/null; fail "the second process did not get the customer's lock"; fi
script errors-lock
KORVEL_HEADLESS=1 KORVEL_KEYS="$app/errors-lock.run.keys" "$bin/korspl" custmaint 2>>"$out/errors.txt" ||
  { kill $holder; fail "the session on a locked customer failed (see $out/errors.txt)"; }
kill $holder
wait $holder 2>/dev/null || true
grep -q "Internal error" "$out/errors.txt" && fail "a screen stopped with an internal error"
dump_files "$out/files-after-errors"
