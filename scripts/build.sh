#!/usr/bin/env bash
# Configures and builds the program, tools, tests and benchmarks into build/ (Ninja).
#   scripts/build.sh [extra cmake arguments...]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$top" -B "$top/build" -G Ninja "$@" >/dev/null
ninja -C "$top/build" -j"$(nproc)"
