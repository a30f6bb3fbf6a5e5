#!/usr/bin/env bash
# ctest moc_includes_check: the check of ctest moc_includes notices a moc that writes other code.
# A stand-in wrapper that also leaves out the toolkit's include folders loses what the toolkit's
# headers tell moc (which classes are QObjects, the headers moc's output must include), and the
# check must fail and name the application library.
# Usage: MocIncludesCheckTest.sh <source dir> <build dir> <moc>
set -euo pipefail
source_dir=$1 build_dir=$2 moc=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/moc-own-folders-only" <<STANDIN
#!/usr/bin/env bash
args=()
for arg in "\$@"; do
    case "\$arg" in
        -I"$source_dir"/* | -I"$build_dir"/*) args+=("\$arg") ;;
        -I*) ;;
        *) args+=("\$arg") ;;
    esac
done
exec "$moc" "\${args[@]}"
STANDIN
chmod +x "$work/moc-own-folders-only"

check() {
    cmake -DBUILD_DIR="$build_dir" -DMOC="$moc" -DWRAPPER="$1" -DWORK_DIR="$work/outputs" -P "$source_dir/tests/scripts/MocIncludesTest.cmake" 2>&1
}
if output=$(check "$work/moc-own-folders-only"); then
    echo "the check passed a moc that left out the toolkit's include folders:"
    echo "$output"
    exit 1
fi
if ! grep -q "tessaro_app_autogen" <<<"$output"; then
    echo "the check failed without naming the application library:"
    echo "$output"
    exit 1
fi
echo "moc_includes_check: passed"
