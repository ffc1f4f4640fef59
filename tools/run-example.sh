#!/usr/bin/env bash
# Installs what the project needs, builds the release configuration and runs the main job:
# Qmw32 on the bundled example examples/plot/weather.dat. With a display it opens the window
# (close it to end); without one it makes a hidden run, prints the page to
# build/example-output/weather.pdf and says what it did.
#   bash tools/run-example.sh         the plotting program
#   bash tools/run-example.sh earth   the earthing example (meshgrid on examples/earth/MREZA.TXT)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/tools/install-deps.sh"

if [ "${1:-}" = earth ]; then
  bash "$here/tools/build.sh" release meshgrid
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cp "$here/examples/earth/MREZA.TXT" "$work/"
  (cd "$work" && "$here/build/release/earth/meshgrid")
  echo "run-example: report ru-MREZA ($(wc -l < "$work/P-MREZA") profile points in P-MREZA):"
  cat "$work/ru-MREZA"
  exit 0
fi

bash "$here/tools/build.sh" release Qmw32
qmw32=$here/build/release/plot/Qmw32
example=$here/examples/plot/weather.dat

if { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; } && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
  echo "run-example: Qmw32 shows examples/plot/weather.dat; close its window to end."
  status=0
  "$qmw32" "$example" || status=$?
  echo "run-example: Qmw32 ended with status $status."
  exit "$status"
fi

# No display: a hidden run with its own setup and temp folders and the debug log on; a small
# command file after the example prints the page to a PDF file.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/setup" "$work/temp" "$work/runtime"
pdf=$here/build/example-output/weather.pdf
mkdir -p "$(dirname "$pdf")"
printf '/fp "%s"\n' "$pdf" > "$work/print.qm"
status=0
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime" QUILMERA_SETUP="$work/setup" \
  QUILMERA_TEMP="$work/temp" DBG=1 "$qmw32" -noshow "$example" "$work/print.qm" || status=$?
echo "run-example: no display here, so Qmw32 ran hidden (-noshow) on examples/plot/weather.dat."
echo "  It ended by itself with status $status after reading its start-up files:"
grep '^read ' "$work/temp/qmw32-debug.log" | sed 's/^/    /' || true
if [ -f "$work/setup/qmw32.inn" ]; then
  echo "  It wrote its settings file qmw32.inn ($(stat -c %s "$work/setup/qmw32.inn") bytes)."
fi
if grep -q '^printed to ' "$work/temp/qmw32-debug.log" && [ -s "$pdf" ]; then
  echo "  The page of the graph, printed by the command file's line /fp, is the PDF file"
  echo "    $pdf"
else
  echo "  The page could not be printed to $pdf."
  [ "$status" -ne 0 ] || status=1
fi
echo "  On a machine with a display the same command opens the window with the graph."
exit "$status"
