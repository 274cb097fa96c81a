#!/bin/sh
# Lay out a KORVEL installation for tests and the demo:
#   make_install.sh ROOT BUILD_BIN
# ROOT gets bin/ (links to every built program and stand-in; lp,
# korxmlspool, tagpeel and f6 are stand-ins), the painters' help files beside
# them, lib/ (a koruser naming the current account at level 9, a printers
# file with the one printer lp1 on the print queue lp1, an empty
# printcap), nls/ and sysinfo/.
# Nothing outside ROOT is touched.
set -eu
root=${1:?root}
bin=${2:?build bin directory}
case "$root" in /|"$HOME"|"$HOME"/) echo "refusing to install into $root" >&2; exit 2;; esac
mkdir -p "$root/bin" "$root/lib" "$root/nls" "$root/sysinfo"
if [ -d "$bin" ]; then
  for p in "$bin"/*; do
    [ -f "$p" ] && [ -x "$p" ] || continue
    ln -sf "$p" "$root/bin/$(basename "$p")"
  done
  # The print spooler, the XML spool program, the HTML-to-text converter
  # and the F6 tool are outside the system.  bin/korsql is the enquiry
  # runner itself; tests of QUERY link korsql-standin there by name.
  for s in lp korxmlspool tagpeel f6; do
    if [ ! -e "$root/bin/$s" ] && [ -x "$bin/$s-standin" ]; then
      ln -sf "$bin/$s-standin" "$root/bin/$s"
    fi
  done
fi

src=$(cd "$(dirname "$0")/../.." && pwd)
# The help files of the screen painter and the report painter.
cp "$src/tools/korpaint/korpaint.hlp" "$root/bin/korpaint.hlp"
cp "$src/tools/report_painter/korr_pnt.hlp" "$root/bin/korr_pnt.hlp"
# A small dictionary, so that compiling without -n finds one (KORDICT).
if [ ! -e "$root/dict/korvel-dict.ver" ] && [ -x "$bin/kordict-standin" ]; then
  mkdir -p "$root/dict"
  cat > "$root/dict/korvel.txt" <<'EOT'
version "TEST 1.0"
field tst_code A 8 id 1
field tst_text A 30 id 2
object tst_object id 1 type I file "tst"
  record tst_code tst_text
  key unique tst_code
EOT
  "$bin/kordict-standin" build "$root/dict/korvel.txt" "$root/dict/korvel" >&2
fi
login=$(id -un | tr 'A-Z' 'a-z')
# The report manager loads the printers at every start.
[ -f "$root/lib/printers" ] || printf 'lp1,\n\tsysname=lp1,\n' > "$root/lib/printers"
[ -f "$root/lib/printcap" ] || printf '# no printer types\n' > "$root/lib/printcap"
[ -f "$root/lib/koruser" ] || printf '%s:9::Test User:::a:::\n' "$login" > "$root/lib/koruser"
exit 0
