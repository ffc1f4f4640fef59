#!/usr/bin/env bash
# Installs what the project needs, builds the sanitizer configuration and runs every test: one
# test per process under ctest, then every test program whole and shuffled (tools/run-shuffled.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/tools/install-deps.sh"
bash "$here/tools/build.sh" sanitize
export QT_QPA_PLATFORM=offscreen
cd "$here/build/sanitize"
ctest --output-on-failure -j "$(nproc)" "$@"
bash "$here/tools/run-shuffled.sh" "$here/build/sanitize"
