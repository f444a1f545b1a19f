#!/usr/bin/env bash
# Fails when a product folder includes a header from a folder above it.  The
# folders stack core/ -> toolkit/ -> graph/ -> editor/: each may include its
# own headers and those of the folders before it, never those after it.
# targets/ sits on top and may include anything.  Run by every build.
set -euo pipefail

root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
layers=(core toolkit graph editor)

status=0
for i in "${!layers[@]}"; do
    folder=${layers[$i]}
    above=("${layers[@]:$((i + 1))}")
    [ ${#above[@]} -gt 0 ] || continue
    pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<](\.\./)*($(IFS='|'; echo "${above[*]}"))/"
    if hits=$(grep -rnE --include='*.h' --include='*.cpp' "$pattern" "$root/$folder"); then
        echo "Layering: $folder/ may not include headers of $(IFS=' '; echo "${above[*]}" | sed 's#\([a-z]*\)#\1/#g'):" >&2
        echo "${hits//$root\//}" >&2
        status=1
    fi
done
exit $status
