#!/bin/sh
# The demo: lay out an installation under a temporary KORVEL root and run
# the shipped demonstration in it.
set -eu
build=${1:-build}
build=$(cd "$build" && pwd)
root=$(mktemp -d "${TMPDIR:-/tmp}/korvel-demo-XXXXXX")
trap 'rm -rf "$root"' EXIT
sh "$(dirname "$0")/../../tests/support/make_install.sh" "$root/" "$build/bin"
export KORVEL="$root/"
"$build/bin/korprobe" demo
