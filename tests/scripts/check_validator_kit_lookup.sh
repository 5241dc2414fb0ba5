#!/usr/bin/env bash
# scripts/validate-plugins.sh must find the validator kit where a developer or CI lays it: beside
# the checkout, in shared/tools beside it or a folder above, and beside the main checkout of a git
# worktree. Each layout is built in a scratch folder with a stand-in kit; the script is run on a
# build folder without bundles, so it stops with "no bundle" once it has found the kit and with
# "validator kit was not found" when it has not.
# The script also looks in every folder above the checkout, so a kit laid above the scratch folder
# (a TMPDIR inside a tree that has a shared/ folder, as a developer's or CI's may be) would be
# found by every layout. The scratch folder goes below the first temporary folder that has no kit
# above it; when every one has, the check is skipped (77).
#   check_validator_kit_lookup.sh <source dir>
set -euo pipefail
source_dir=$1

kit_above() {  # <folder>: whether the script would find a kit in a folder above it
    local dir
    dir=$(realpath -m "$1")
    while [ "$dir" != / ]; do
        dir=$(dirname "$dir")
        [ -e "$dir/shared/tools/plugin-validators/validate.sh" ] && return 0
    done
    return 1
}

scratch=
for base in "${TMPDIR:-}" /tmp /var/tmp /dev/shm; do
    [ -n "$base" ] && [ -d "$base" ] && [ -w "$base" ] || continue
    if ! kit_above "$base/x"; then
        scratch=$(mktemp -d -p "$base")
        break
    fi
done
if [ -z "$scratch" ]; then
    echo "SKIPPED: every temporary folder has a validator kit in a folder above it"
    exit 77
fi
trap 'rm -rf "$scratch"' EXIT
unset HALVORSINE_VALIDATORS_DIR
failures=0

checkout() {  # <folder>: a checkout holding only the script
    mkdir -p "$1/scripts"
    cp "$source_dir/scripts/validate-plugins.sh" "$1/scripts/"
}

kit() {  # <folder>: a stand-in kit
    mkdir -p "$1"
    printf '#!/bin/sh\nexit 0\n' > "$1/validate.sh"
    chmod +x "$1/validate.sh"
}

expect() {  # <label> <found|missing> <checkout>
    local output rc=0
    output=$(bash "$3/scripts/validate-plugins.sh" "$scratch/no-build" 2>&1) || rc=$?
    local want="no bundle"
    [ "$2" = missing ] && want="validator kit was not found"
    if [ "$rc" = 2 ] && grep -q "$want" <<<"$output"; then
        echo "ok: $1"
    else
        echo "FAILED: $1 (exit $rc, wanted \"$want\"): $output"
        failures=$((failures + 1))
    fi
}

checkout "$scratch/a/src/halvorsine"
expect "no kit anywhere" missing "$scratch/a/src/halvorsine"

checkout "$scratch/b/src/halvorsine"
kit "$scratch/b/src/plugin-validators"
expect "kit beside the checkout" found "$scratch/b/src/halvorsine"

checkout "$scratch/c/src/halvorsine"
kit "$scratch/c/src/shared/tools/plugin-validators"
expect "shared/ beside the checkout, as CI lays it" found "$scratch/c/src/halvorsine"

checkout "$scratch/d/one/two/halvorsine"
kit "$scratch/d/shared/tools/plugin-validators"
expect "shared/ beside a folder above" found "$scratch/d/one/two/halvorsine"

checkout "$scratch/e/work/main"
kit "$scratch/e/work/shared/tools/plugin-validators"
git -C "$scratch/e/work/main" init -q
git -C "$scratch/e/work/main" add -A
git -C "$scratch/e/work/main" -c user.name=check -c user.email=check@invalid.invalid commit -qm checkout
git -C "$scratch/e/work/main" worktree add -q "$scratch/f/elsewhere/wt" 2>/dev/null
expect "a worktree away from its main checkout" found "$scratch/f/elsewhere/wt"

[ "$failures" = 0 ]
