#!/usr/bin/env bash
# Runs every test program of a build whole, in one process, twice in shuffled orders, so a test
# that depends on what ran before it fails. The seed is printed; QMW_SHUFFLE_SEED repeats a run.
# Usage: tools/run-shuffled.sh <build folder>
set -uo pipefail
build=${1:?build folder}
seed=${QMW_SHUFFLE_SEED:-4127}
export QT_QPA_PLATFORM=offscreen
cd "$build" || exit 2
logs=$(mktemp -d)
echo "Whole test programs, shuffled with --gtest_random_seed=$seed (QMW_SHUFFLE_SEED=$seed repeats it)"
programs=$(find tests -mindepth 2 -maxdepth 2 -type f -name 'test_*' -perm -u+x | sort)
for p in $programs; do
    ( "./$p" --gtest_shuffle --gtest_random_seed="$seed" --gtest_repeat=2 --gtest_brief=1 \
          >"$logs/$(basename "$p").log" 2>&1; echo $? >"$logs/$(basename "$p").rc" ) &
done
wait
failed=0
for p in $programs; do
    n=$(basename "$p")
    rc=$(cat "$logs/$n.rc")
    if [ "$rc" = 0 ]; then
        echo "  passed: $p"
    else
        echo "  FAILED: $p (exit $rc); its output:"
        tail -n 60 "$logs/$n.log"
        failed=1
    fi
done
rm -rf "$logs"
exit $failed
