#!/usr/bin/env bash
# Refreshes docs/screenshots/ from the game itself, one picture per screen of scripts/screens.txt.
#   tests/desktop/screenshots.sh [BUILD_DIR]     (default: build; needs xvfb-run)
set -euo pipefail
cd "$(dirname "$0")/../.."
exe="${1:-build}/horserace"
out=docs/screenshots
mkdir -p "$out"
grep -v '^#' tests/desktop/scripts/screens.txt | while read -r name script at scene colours size; do
  [ -z "$name" ] && continue
  xvfb-run -a -s "-screen 0 1920x1200x24" "$exe" --screenshot "$out/$name.png" --at "$at" \
    --script "tests/desktop/scripts/$script" --window "${size:-1280x720}" --stats
done
