#!/usr/bin/env bash
# Installs the Debian packages the build, the plug-in and the tests need, when any is missing.
set -euo pipefail

# libjack-jackd2-dev must stay on the same line as libfluidsynth-dev: installed later on its own,
# jackd2 would remove libfluidsynth-dev again. jackd2 and jalv (the LV2 host check) go with them.
# fluidsynth (the command-line program) renders the reference that the SoundFont preview test
# compares against.
PACKAGES=(
    build-essential cmake ninja-build pkg-config ccache
    juce-modules-source libfluidsynth-dev libjack-jackd2-dev jackd2 jalv
    libgtest-dev libgmock-dev
    libexpat1-dev clang libclang-rt-14-dev
    timgm6mb-soundfont musescore-general-soundfont-small fluidsynth
    # cuts the factory sounds out of the GM SoundFont at build time (tools/soundfontpreset)
    libinstpatch-dev
    python3 python3-mido python3-matplotlib lilv-utils xvfb xauth x11-utils fonts-dejavu-core fonts-open-sans valgrind
    # reads what the editor's window shows on the virtual screen (tests/support/editor_paint.py)
    python3-pil
    libxml2-utils
    # perf, to profile the offline render
    linux-perf
    # the progression road script drives the Standalone app with it (scripts/progression_road.sh)
    xdotool
    # the plug-in validators that CI builds from source (scripts/validate-plugins.sh)
    libxcursor-dev
    # the reference synth beside which bench/idle_cpu.sh measures an idle instance
    mda-lv2
    # loads the cores while the tests run, to show that none depends on the machine's speed
    stress-ng
)

# Ardour and its headless Lua session tool, for the check of both plug-in builds in it (ctest
# plugin.ardour_clip). HALVORSINE_WITH_ARDOUR=0 leaves it out (a large package); the check then
# reports itself skipped.
if [ "${HALVORSINE_WITH_ARDOUR:-1}" != 0 ]; then PACKAGES+=(ardour); fi

missing=()
for package in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing missing Debian packages: ${missing[*]}"
SUDO=()
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        SUDO=(sudo)
    else
        echo "error: these packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
        exit 1
    fi
fi

export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
