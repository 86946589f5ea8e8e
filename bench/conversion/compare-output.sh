#!/bin/bash
# Converts the same logs with two builds of bench_conversion and compares every output byte
# and every activity log line: the suite's ADIF logs under WWFF and POTA names, with and
# without enhanced comments, and generated logs as large as the program converts (32,767
# contacts, with 10% and without park-to-park contacts) and one past that (refused).
#
# Usage: compare-output.sh <old bench_conversion> <new bench_conversion> [work folder]
set -euo pipefail
old=$1 new=$2
work=${3:-$(mktemp -d)}
here=$(cd "$(dirname "$0")" && pwd)
data=$here/../../tests/data/adif
rm -rf "$work/in"; mkdir -p "$work/in"
n=0
while IFS= read -r -d '' f; do
    n=$((n + 1))
    day=$(date -d "2023-01-01 + $n days" +%m%d)
    cp "$f" "$work/in/VK1AB@VKFF-0001_2023$day.adi"
    cp "$f" "$work/in/VK1AB@VK-0001-2024$day.adi"
done < <(find "$data" -name '*.adi' -print0 | sort -z)
[ -f "$work/big/VK1AB@VKFF-0001_20230911.adi" ] || {
    rm -rf "$work/big"; mkdir -p "$work/big"
    "$new" --generate "$work/big/VK1AB@VKFF-0001_20230911.adi" 32767 10
    "$new" --generate "$work/big/VK1AB@VKFF-0002_20230912.adi" 32767 0
    "$new" --generate "$work/big/VK1AB@VKFF-0003_20230913.adi" 40000 10
}
status=0
for flags in "" "--enhance"; do
    for build in old new; do
        bin=$old; [ $build = new ] && bin=$new
        # Both builds write under the same path: the activity log names it.
        out="$work/run"
        rm -rf "$out" "$work/out-$build${flags}"; mkdir -p "$out"
        "$bin" --convert $flags "$out" "$work"/in/*.adi >/dev/null
        mkdir -p "$out/big"
        "$bin" --convert $flags "$out/big" "$work"/big/*.adi >/dev/null
        mv "$out" "$work/out-$build${flags}"
    done
    if diff -r "$work/out-old${flags}" "$work/out-new${flags}" >/dev/null; then
        echo "same output${flags:+ ($flags)}: $(find "$work/out-new${flags}" -type f | wc -l) files"
    else
        echo "DIFFERENT output${flags:+ ($flags)}:"; diff -rq "$work/out-old${flags}" "$work/out-new${flags}" | head -20
        status=1
    fi
done
exit $status
