#!/bin/sh
# Lay out a KORVEL installation for tests and the demo:
#   make_install.sh ROOT BUILD_BIN
# ROOT gets bin/ (links to every built program and stand-in; korprint is
# the stand-in while no report manager is built; lp and korxmlspool are
# stand-ins; korwp is the recorder while no editor is built), the
# painters' help files beside them, lib/ (a
# koruser naming the current account at level 9), nls/ and sysinfo/.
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
  # The report manager's conversion stand-in, until the report manager exists.
  if [ ! -e "$root/bin/korprint" ] && [ -x "$bin/korprint-standin" ]; then
    ln -sf "$bin/korprint-standin" "$root/bin/korprint"
  fi
  # The editor the painter starts, until one is built.
  if [ ! -e "$root/bin/korwp" ] && [ -x "$bin/standin-recorder" ]; then
    ln -sf "$bin/standin-recorder" "$root/bin/korwp"
  fi
  # The print spooler and the XML spool program are outside the system;
  # the enquiry runner is a stand-in until it is built.
  for s in lp korxmlspool korsql; do
    if [ ! -e "$root/bin/$s" ] && [ -x "$bin/$s-standin" ]; then
      ln -sf "$bin/$s-standin" "$root/bin/$s"
    fi
  done
fi
# The screen painter's help file.
src=$(cd "$(dirname "$0")/../.." && pwd)
cp "$src/tools/korpaint/korpaint.hlp" "$root/bin/korpaint.hlp"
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
[ -f "$root/lib/koruser" ] || printf '%s:9::Test User:::a:::\n' "$login" > "$root/lib/koruser"
exit 0
