#!/bin/sh
# The sprite storm beside the other engine's (love, the Debian package) on the same offscreen
# driver, bounce box and sprite sizes: for each size, the runner's and then love's count of
# sprites within a 16.7 ms median frame, found the same way (doubling from 1000, then halving the
# gap to within 2 %). Run it on a quiet machine, several times; the pairs are interleaved.
#   compare.sh path/to/sprite_storm [sizes...]
set -eu
storm=$1
shift
[ $# -gt 0 ] || set -- 4 32
here=$(cd "$(dirname "$0")" && pwd)
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy

love_median() {
    love "$here/love" --size "$1" --n "$2" --frames 300 2>/dev/null |
        sed -n 's/.*median_frame_ms \([0-9.]*\).*/\1/p'
}

love_find() {
    low=0 high=1000
    while :; do
        ms=$(love_median "$1" $high)
        [ -n "$ms" ] || { echo "love failed" >&2; return 1; }
        awk "BEGIN { exit !($ms > 16.7) }" && break
        low=$high high=$((high * 2))
    done
    while :; do
        gap=$((low / 50)); [ $gap -ge 100 ] || gap=100
        [ $((high - low)) -gt $gap ] || break
        mid=$(((low + high) / 2))
        ms=$(love_median "$1" $mid)
        if awk "BEGIN { exit !($ms <= 16.7) }"; then low=$mid; else high=$mid; fi
    done
    echo "love size $1: $low sprites within a 16.7 ms median frame"
}

uptime
for size in "$@"; do
    "$storm" --find --size "$size" 2>/dev/null | grep '^size'
    love_find "$size"
done
