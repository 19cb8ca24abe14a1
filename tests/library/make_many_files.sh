#!/bin/sh
# Makes DIR holding COUNT empty files 00000.mp3 ... once (a marker beside it
# says it is complete). Made here rather than by the test program because
# Wine makes files in a big directory slowly (each name is looked up without
# regard to case).
set -e
dir=$1
count=$2
[ -f "$dir.complete" ] && exit 0
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
seq -f '%05g.mp3' 0 $((count - 1)) | xargs touch
touch "$dir.complete"
