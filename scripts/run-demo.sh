#!/usr/bin/env bash
# Builds the installer and starts it in the demo release folder (build/demo holds "ruvodir.rar"
# and "Ruvodir.nfo"), as a user would start it next to a release.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/scripts/setup.sh"
bash "$top/scripts/build.sh"
mkdir -p "$top/build/demo"
cd "$top/build/demo"
exec "$top/build/kry-installer"
