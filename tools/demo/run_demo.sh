#!/bin/sh
# The demo: the order application of tools/demo run end to end by
# run_app.sh in a temporary KORVEL installation (on /dev/shm when there
# is one, so that the commits of the load do not wait on a disk), then
# what a user would look at: the screens as the headless front end dumps
# them, the first page of the report, the HTML made from the XML report,
# the first page of the listing korsql made through korlst, the paths of
# the enquiries' HTML pages and the record count of each file.  The installation is left in place
# for a look at its files; nothing is written outside it.
set -eu
build=${1:-build}
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
tmp=${TMPDIR:-}
if [ -z "$tmp" ]; then
  tmp=/tmp
  [ -d /dev/shm ] && [ -w /dev/shm ] && tmp=/dev/shm
fi
root=$(mktemp -d "$tmp/korvel-demo-XXXXXX")
out="$root/out"
start=$(date +%s)
if ! sh "$here/run_app.sh" "$build" "$root" "$out"; then
  echo "The demo failed; what the programs said is in $out/run.log" >&2
  exit 1
fi
secs=$(($(date +%s) - start))

# A screen dump's cells: the window headers and the rows, without the
# list of objects under them.
screen() {
  echo "== $1"
  sed -n '/^===/p;/^|/p' "$2"
}

echo "== The order application (tools/demo), installed in $root"
printf '   loaded: %s cities, %s customers, %s products, %s orders, %s order lines\n' $(cat "$out/load.txt")
screen "The menu" "$out/menu.dump"
screen "Customer maintenance from the menu: customer 1201 entered, before its OK" "$out/customer-entered.dump"
screen "Order entry: order 1 found, with its customer, its first two lines and its total" "$out/order-found.dump"
screen "Order entry: order 5001 for customer 1201, its three lines paged in two rows, before its OK" "$out/order.dump"
screen "The enquiry from the menu: orders per customer, largest total first" "$out/enquiry.dump"
echo "== The report, first page (text spool through the report manager's conversion)"
sed '/\f/q' "$out/report.txt" | sed '$d'
echo "== The XML report through its style sheet, as HTML"
echo "   $out/report.html"
echo "== The enquiry orders.enq through korsql and korlst, first page of its spool file"
sed '/\f/q' "$out/enquiries/orders.txt" | sed '$d'
echo "== The enquiries as HTML pages (korsql -H, -h)"
echo "   $out/enquiries/orders.htm"
if [ -f "$out/enquiries-rpt/orders-rpt.htm" ]; then
  echo "   $out/enquiries-rpt/orders-rpt.htm"
else
  echo "   (orders-rpt.enq not run: the installation has no korrpt)"
fi
echo "== Record counts (btrdump)"
for f in cities customers products orders lines; do
  printf '   %-14s %6s records\n' "$f.btr" "$(cat "$out/files/$f.count")"
done
echo "== Done in ${secs}s; remove the installation with: rm -rf $root"
