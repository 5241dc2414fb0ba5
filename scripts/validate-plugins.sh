#!/usr/bin/env bash
# Runs the third-party plug-in validators on the built VST3 and LV2 bundles: pluginval at
# strictness 10 on both, and the VST 3 SDK validator (its normal and its extensive tests) on the
# VST3. Exit status 0 when every validator passed, 1 when one failed, 2 when the validator kit or
# a bundle is missing or a validator could not be built.
#
#   scripts/validate-plugins.sh [build folder]        (default: build)
#
# The validator kit (validate.sh) is not part of this repository. It is looked up in this order:
# $HALVORSINE_VALIDATORS_DIR; plugin-validators beside the checkout; shared/tools/plugin-validators
# beside the checkout (where CI lays shared/ beside its clone) or beside any folder above it; then
# the same beside the main checkout when this one is a git worktree. The validators are built once
# into $VALIDATOR_CACHE_DIR (default ~/.cache/plugin-validators, next to ccache's cache).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(cd "$root" && realpath -m "${1:-build}")
level=10

fail_setup() { echo "validate-plugins.sh: $*" >&2; exit 2; }

kit_candidates() {  # <checkout>: the places to look, nearest first
    local checkout=$1 dir
    echo "$(dirname "$checkout")/plugin-validators"
    dir=$checkout
    while [ "$dir" != / ]; do
        dir=$(dirname "$dir")
        echo "$dir/shared/tools/plugin-validators"
    done
}

find_kit() {
    if [ -n "${HALVORSINE_VALIDATORS_DIR:-}" ]; then
        [ -x "$HALVORSINE_VALIDATORS_DIR/validate.sh" ] \
            || fail_setup "HALVORSINE_VALIDATORS_DIR=$HALVORSINE_VALIDATORS_DIR holds no validate.sh"
        echo "$HALVORSINE_VALIDATORS_DIR"
        return
    fi
    local checkouts=("$root") main candidate
    # A worktree's own folder may lie anywhere; its main checkout is where the kit was laid beside.
    if main=$(git -C "$root" rev-parse --path-format=absolute --git-common-dir 2>/dev/null); then
        main=$(dirname "$main")
        [ "$main" = "$root" ] || checkouts+=("$main")
    fi
    for checkout in "${checkouts[@]}"; do
        while read -r candidate; do
            if [ -x "$candidate/validate.sh" ]; then
                echo "$candidate"
                return
            fi
        done < <(kit_candidates "$checkout")
    done
    fail_setup "the plug-in validator kit was not found: expected plugin-validators or shared/tools/plugin-validators" \
               "beside $root or a folder above it (or set HALVORSINE_VALIDATORS_DIR)"
}

kit=$(find_kit)
vst3_bundle=$build_dir/Halvorsine_artefacts/Release/VST3/Halvorsine.vst3
lv2_bundle=$build_dir/Halvorsine_artefacts/Release/LV2/Halvorsine.lv2
for bundle in "$vst3_bundle" "$lv2_bundle"; do
    [ -e "$bundle" ] || fail_setup "no bundle $bundle: build the plug-in first (cmake --build $build_dir)"
done

# Fixed before HOME changes below, so that the validators' build stays cached between runs.
export VALIDATOR_CACHE_DIR=${VALIDATOR_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/plugin-validators}
export VALIDATOR_JOBS=${VALIDATOR_JOBS:-$(nproc)}

# The plug-in installs its factory data into the documents folder on first start; the validators
# get a fresh home of their own, as a new user's first start, and leave the real one alone.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home"
export HOME=$scratch/home
unset XDG_CACHE_HOME XDG_CONFIG_HOME XDG_DATA_HOME

summary=()
status=0
started=$(date +%s)

timed() {  # <label> <command...>: runs the command, records PASS/FAIL and the seconds it took
    local label=$1 t0 rc=0
    shift
    t0=$(date +%s)
    "$@" || rc=$?
    local took=$(( $(date +%s) - t0 ))
    if [ "$rc" = 0 ]; then
        summary+=("PASS  $label  (${took} s)")
    elif [ "$rc" = 1 ]; then
        summary+=("FAIL  $label  (${took} s)")
        status=1
    else
        summary+=("ERROR $label  [exit $rc]  (${took} s)")
        status=2
    fi
    return 0
}

timed "building the validators (once per kit version)" "$kit/validate.sh" --build-only
[ "$status" = 0 ] || { printf '%s\n' "${summary[@]}"; exit "$status"; }
vst3_validator=$("$kit/validate.sh" --build-only | sed -n 's/^VST3 SDK validator: *//p')
[ -x "$vst3_validator" ] || fail_setup "validate.sh --build-only named no VST 3 SDK validator"

timed "validate.sh --level $level Halvorsine.vst3" "$kit/validate.sh" --level "$level" "$vst3_bundle"
timed "validate.sh --level $level Halvorsine.lv2" "$kit/validate.sh" --level "$level" "$lv2_bundle"

extensive() {
    echo
    echo "================ VST 3 SDK validator, extensive tests: Halvorsine.vst3"
    local rc=0
    timeout "${VALIDATOR_TIMEOUT:-1800}" "$vst3_validator" -e "$vst3_bundle" > "$scratch/extensive.log" 2>&1 || rc=$?
    cat "$scratch/extensive.log"
    grep -E '^Result:' "$scratch/extensive.log" | tail -n 1 || true
    [ "$rc" = 0 ] || return 1
}
timed "VST 3 SDK validator -e (extensive) Halvorsine.vst3" extensive

echo
echo "================ plug-in validation ($(( $(date +%s) - started )) s in all)"
printf '%s\n' "${summary[@]}"
if [ "$status" = 0 ]; then echo "RESULT: PASS"; else echo "RESULT: FAIL"; fi
exit "$status"
