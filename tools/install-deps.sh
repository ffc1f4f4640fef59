#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# As root it installs; as a normal user it installs through sudo when sudo is there, and
# otherwise prints the one command to run and stops.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config git
  # plotting program: windows, drawing, fonts, printing
  qt6-base-dev libgl-dev libcairo2-dev libfreetype-dev libfontconfig-dev libcups2-dev
  fonts-liberation fonts-dejavu-core
  # solvers: LAPACK (reference and OpenBLAS)
  liblapack-dev libopenblas-dev gfortran
  # tests: GoogleTest, libwmf for metafiles, ghostscript for PostScript/PDF, a local CUPS server
  libgtest-dev libgmock-dev libwmf-dev libwmf-bin ghostscript cups cups-bsd
  # a real X server for the window-layer tests: xvfb-run -a with QT_QPA_PLATFORM=xcb
  xvfb xauth
  # benchmarks
  libbenchmark-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps: missing packages; as root, run:"
    echo "apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
    exit 1
  fi
  echo "install-deps: installing ${#missing[@]} packages through sudo"
  as_root=(sudo)
fi
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
