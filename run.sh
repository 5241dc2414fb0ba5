#!/usr/bin/env bash
# Sets everything up on a Debian machine, builds the plug-in, installs the VST3 and LV2 bundles for
# this user and starts the Standalone app.
set -euo pipefail
cd "$(dirname "$0")"

scripts/setup-deps.sh
scripts/configure.sh
cmake --build build --target Halvorsine_VST3 Halvorsine_LV2 Halvorsine_Standalone

artefacts=build/Halvorsine_artefacts/Release
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/Halvorsine.vst3" "$HOME/.lv2/Halvorsine.lv2"
cp -R "$artefacts/VST3/Halvorsine.vst3" "$HOME/.vst3/"
cp -R "$artefacts/LV2/Halvorsine.lv2" "$HOME/.lv2/"
app="$PWD/$artefacts/Standalone/Halvorsine"

echo "Installed the VST3 plug-in to $HOME/.vst3/Halvorsine.vst3"
echo "Installed the LV2 plug-in to  $HOME/.lv2/Halvorsine.lv2"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found, so the Standalone app was not started."
    echo "Start it on a desktop with: $app"
    exit 0
fi

echo "Starting $app"
echo "The Standalone app has no transport: clips play and preview only inside a host whose transport rolls."
exec "$app"
