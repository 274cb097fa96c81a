#!/bin/sh
# The demo: lay out an installation under a temporary KORVEL root, compile
# the shipped program tools/demo/demo.spl with korcmp, show its table with
# optdump, run it with korspl in batch mode (what it returns is shown),
# then the probe's demonstration.
set -eu
build=${1:-build}
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(mktemp -d "${TMPDIR:-/tmp}/korvel-demo-XXXXXX")
trap 'rm -rf "$root"' EXIT
sh "$here/../../tests/support/make_install.sh" "$root/" "$build/bin"
export KORVEL="$root/"
app="$root/app"
mkdir -p "$app"
cp "$here/demo.spl" "$app/demo.spl"
cd "$app"
export KORPATH="$app"

echo "== korcmp -l -n demo.spl"
"$build/bin/korcmp" -l -n demo.spl
echo "== optdump demo.op6"
"$build/bin/optdump" demo.op6 | sed -n '/^header/,/^fields/p;/ D  *[0-9]/p;/^check/p' | sed '/^fields/d'
echo "== korspl -b -p result.txt demo World 12"
status=0
"$build/bin/korspl" -b -p result.txt demo World 12 || status=$?
echo "korspl ended with exit status $status"
if [ -f result.txt ]; then
  echo "returned in result.txt:"
  sed 's/^/  /' result.txt
fi
echo "== korprobe demo"
"$build/bin/korprobe" demo
