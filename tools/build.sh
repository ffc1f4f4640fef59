#!/usr/bin/env bash
# Configures (once) and builds one configuration: release (default) or sanitize.
# Usage: tools/build.sh [release|sanitize] [target...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
config=${1:-release}; shift || true
case "$config" in
  release)  dir=$here/build/release;  flags=(-DCMAKE_BUILD_TYPE=Release) ;;
  sanitize) dir=$here/build/sanitize; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQMW_SANITIZE=ON -DQMW_BENCH=OFF) ;;
  *) echo "build.sh: unknown configuration '$config' (release or sanitize)" >&2; exit 2 ;;
esac
# Configure every time (cheap): folders that appear later join the build without a clean start.
cmake -S "$here" -B "$dir" -G Ninja "${flags[@]}" >/dev/null
if [ $# -gt 0 ]; then
  cmake --build "$dir" --target "$@"
else
  cmake --build "$dir"
fi
