#!/usr/bin/env bash
# Side-by-side timing of reading, autoranging and drawing a big two-column file, against two
# established plotters used as yardsticks (Grace's gracebat writing a PNG, gnuplot's png
# terminal). They are installed with apt when missing; the program does not depend on them.
# Not run by CI.
#
# Usage: bench/compare-peers.sh [points...]      (default: 1000000 10000000)
# Environment: BUILD (default build/release), RUNS (default 5), WORK (data folder, default
# /tmp/qmw-compare-peers; the data files are kept there and reused).
#
# Ours is the whole program, `QT_QPA_PLATFORM=offscreen Qmw32 -noshow file.dat`, when
# $BUILD/plot/Qmw32 exists; otherwise the library benchmark `bench/bench_redraw file.dat`
# (read, autorange and draw on an 800 x 600 raster, in one process), which leaves out the
# program's start-up. Every figure is the best of RUNS runs: wall time and peak resident memory
# from /usr/bin/time -v.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$here/build/release}
RUNS=${RUNS:-5}
WORK=${WORK:-/tmp/qmw-compare-peers}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000000 10000000)

# ---- tools --------------------------------------------------------------------------------
apt_install() {
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "installing $* (yardsticks for this benchmark only)" >&2
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$@" >&2 ||
    { "${sudo[@]}" apt-get update >&2 && "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y --no-install-recommends "$@" >&2; }
}
[ -x /usr/bin/time ] || apt_install time
command -v gracebat >/dev/null || apt_install grace
command -v gnuplot >/dev/null || apt_install gnuplot-nox

if [ -x "$BUILD/plot/Qmw32" ]; then
  ours_name="Qmw32 -noshow"
  ours_cmd() { cmd=(env QT_QPA_PLATFORM=offscreen "$BUILD/plot/Qmw32" -noshow "$1"); }
elif [ -x "$BUILD/bench/bench_redraw" ]; then
  ours_name="bench_redraw (library; no program start-up)"
  ours_cmd() { cmd=(env QT_QPA_PLATFORM=offscreen "$BUILD/bench/bench_redraw" "$1"); }
else
  echo "neither $BUILD/plot/Qmw32 nor $BUILD/bench/bench_redraw exists: run tools/build.sh release" >&2
  exit 2
fi
grace_cmd() { cmd=(gracebat -hdevice PNG -printfile "$WORK/grace.png" "$1"); }
gnuplot_cmd() {
  cmd=(gnuplot -e "set terminal png size 800,600; set output '$WORK/gnuplot.png'; plot '$1' with lines")
}

# ---- data ---------------------------------------------------------------------------------
mkdir -p "$WORK"
data_file() {  # x = i*0.001, y = sin(x) + 0.1 * uniform random (seed 1), "%g %g"
  local n=$1 f="$WORK/sine-$1.dat"
  if [ ! -s "$f" ]; then
    echo "writing $f" >&2
    python3 - "$n" "$f" <<'EOF'
import math, random, sys
n, path = int(sys.argv[1]), sys.argv[2]
random.seed(1)
with open(path, "w") as out:
    step = 100000
    for start in range(0, n, step):
        lines = []
        for i in range(start, min(n, start + step)):
            x = i * 0.001
            lines.append("%g %g\n" % (x, math.sin(x) + 0.1 * random.random()))
        out.write("".join(lines))
EOF
  fi
  echo "$f"
}

# ---- measuring ----------------------------------------------------------------------------
# Best of RUNS: prints "seconds peak_kib" (the shortest time and the smallest peak).
measure() {
  local best_t="" best_m="" log="$WORK/time.log" out="$WORK/run.log"
  for ((r = 0; r < RUNS; ++r)); do
    if ! /usr/bin/time -v -o "$log" "$@" >"$out" 2>&1; then
      echo "failed: $* (see $out)" >&2
      echo "nan nan"
      return
    fi
    local t m
    t=$(awk -F': ' '/Elapsed \(wall clock\)/ {
          n = split($2, p, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + p[i]; print s }' "$log")
    m=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$log")
    if [ -z "$best_t" ] || awk -v a="$t" -v b="$best_t" 'BEGIN { exit !(a < b) }'; then best_t=$t; fi
    if [ -z "$best_m" ] || [ "$m" -lt "$best_m" ]; then best_m=$m; fi
  done
  echo "$best_t $best_m"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0 && a == a) printf "%.2f", a / b; else print "nan" }'; }
verdict() {  # value, goal, "le": met when value <= goal
  awk -v v="$1" -v g="$2" 'BEGIN { if (v != v || v == "nan") print "no figure"; else if (v + 0 <= g + 0) print "met"; else print "NOT met" }'
}

echo "compare-peers: best of $RUNS runs, $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "ours: $ours_name"
declare -A T M
for n in "${sizes[@]}"; do
  f=$(data_file "$n")
  for who in ours grace gnuplot; do
    "${who}_cmd" "$f"
    read -r "T[$who,$n]" "M[$who,$n]" < <(measure "${cmd[@]}")
  done
  printf '\n%s points (%s MB)\n' "$n" "$(awk -v b="$(stat -c %s "$f")" 'BEGIN { printf "%.1f", b / 1e6 }')"
  printf '  %-10s %8s s  %8s MiB\n' ours "${T[ours,$n]}" "$(awk -v k="${M[ours,$n]}" 'BEGIN { printf "%.1f", k / 1024 }')"
  printf '  %-10s %8s s  %8s MiB\n' grace "${T[grace,$n]}" "$(awk -v k="${M[grace,$n]}" 'BEGIN { printf "%.1f", k / 1024 }')"
  printf '  %-10s %8s s  %8s MiB\n' gnuplot "${T[gnuplot,$n]}" "$(awk -v k="${M[gnuplot,$n]}" 'BEGIN { printf "%.1f", k / 1024 }')"
  r=$(ratio "${T[ours,$n]}" "${T[grace,$n]}")
  printf '  time vs grace      %6s  (goal <= 0.80: %s)\n' "$r" "$(verdict "$r" 0.8)"
  r=$(ratio "${T[ours,$n]}" "${T[gnuplot,$n]}")
  printf '  time vs gnuplot    %6s  (goal <= 0.50: %s)\n' "$r" "$(verdict "$r" 0.5)"
  r=$(ratio "${M[ours,$n]}" "${M[grace,$n]}")
  printf '  memory vs grace    %6s  (goal <= 1.00: %s)\n' "$r" "$(verdict "$r" 1.0)"
done

if [ ${#sizes[@]} -ge 2 ]; then
  a=${sizes[0]} b=${sizes[-1]}
  r=$(awk -v ta="${T[ours,$a]}" -v tb="${T[ours,$b]}" -v a="$a" -v b="$b" \
        'BEGIN { if (ta > 0) printf "%.2f", (tb / b) / (ta / a); else print "nan" }')
  printf '\ntime per point at %s vs %s: %s  (goal <= 1.20: %s)\n' "$b" "$a" "$r" "$(verdict "$r" 1.2)"
fi

# The reader alone, on one core (the library benchmark of the reader).
if [ -x "$BUILD/bench/bench_reader" ]; then
  mbs=$(QT_QPA_PLATFORM=offscreen "$BUILD/bench/bench_reader" 2>/dev/null |
        awk '/^normal read into the curve/ { for (i = 1; i <= NF; ++i) if ($i == "MB/s") { print $(i - 1); exit } }')
  printf 'reader alone: %s MB/s  (goal >= 400: %s)\n' "${mbs:-nan}" \
    "$(awk -v v="${mbs:-nan}" 'BEGIN { if (v == "nan" || v == "") print "no figure"; else if (v + 0 >= 400) print "met"; else print "NOT met" }')"
fi
echo "load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
