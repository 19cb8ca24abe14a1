#!/bin/sh
# Exits 0 when this machine's kernel runs 32-bit x86 programs, which 32-bit
# Wine needs. Some hypervisors (PVM guests, for one) turn the kernel's 32-bit
# support off: there every i386 program fails with "Exec format error", and the
# i686 exe cannot be run under Wine at all. The probe is the smallest i386
# Linux program: a header and exit(0) through int 0x80.
probe=$(mktemp "${TMPDIR:-/tmp}/zolva-i386-probe.XXXXXX") || exit 1
trap 'rm -f "$probe"' EXIT
printf '\177\105\114\106\001\001\001\000\000\000\000\000\000\000\000\000' >"$probe"
printf '\002\000\003\000\001\000\000\000\124\200\004\010\064\000\000\000' >>"$probe"
printf '\000\000\000\000\000\000\000\000\064\000\040\000\001\000\000\000' >>"$probe"
printf '\000\000\000\000\001\000\000\000\000\000\000\000\000\200\004\010' >>"$probe"
printf '\000\200\004\010\133\000\000\000\133\000\000\000\005\000\000\000' >>"$probe"
printf '\000\020\000\000\061\333\061\300\100\315\200' >>"$probe"
chmod +x "$probe"
"$probe" 2>/dev/null
