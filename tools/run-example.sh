#!/usr/bin/env bash
# Installs what the project needs, builds the release configuration and runs the main job
# on a bundled example.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/tools/install-deps.sh"
bash "$here/tools/build.sh" release
# Until the plotting program can start, the main job is one earthing solver on its example:
# the general mesh, run in a fresh temporary folder, its report printed.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/examples/earth/MREZA.TXT" "$work/"
(cd "$work" && "$here/build/release/earth/meshgrid")
echo "run-example: report ru-MREZA ($(wc -l < "$work/P-MREZA") profile points in P-MREZA):"
cat "$work/ru-MREZA"
