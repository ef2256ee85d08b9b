#!/bin/bash
# Runs a Windows program under Wine inside the test display session; the cross build's emulator.
# The session is described by the env file the wine_session fixture writes: $PELAGON_SESSION_ENV,
# else the first wine-session.env found from the working folder upwards.
# The exit code is the program's.

env_file=${PELAGON_SESSION_ENV:-}
if [ -z "$env_file" ]; then
    dir=$PWD
    while [ -z "$env_file" ]; do
        [ -f "$dir/wine-session.env" ] && env_file=$dir/wine-session.env
        [ "$dir" = / ] && break
        dir=$(dirname "$dir")
    done
fi
if [ -z "$env_file" ] || [ ! -f "$env_file" ]; then
    echo "wine-run.sh: no wine session (${env_file:-no wine-session.env found}); run the wine_session fixture first" >&2
    exit 125
fi
set -a
# shellcheck disable=SC1090
. "$env_file"
set +a

errors=$(mktemp)
trap 'rm -f "$errors"' EXIT

for attempt in 1 2; do
    # stderr is copied to a file so a failed start can be told apart from a failing program.
    { wine "$@" 2>&1 1>&3 3>&- | tee "$errors" >&2; } 3>&1
    status=${PIPESTATUS[0]}
    # About one Wine start in 5,000 fails before the program runs; the program never ran, so
    # starting it again is safe.
    if [ "$attempt" = 1 ] && grep -q "failed to map the shared user data" "$errors"; then
        echo "wine-run.sh: Wine failed to start the program; starting it again" >&2
        continue
    fi
    exit "$status"
done
