#!/usr/bin/env bash
# Installs what the project needs, builds the release configuration and runs the main job
# on a bundled example.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/tools/install-deps.sh"
bash "$here/tools/build.sh" release
echo "run-example: everything is built in build/release; no program can run an example yet."
