#!/bin/bash
# Writes the report templates that every earlier version of the program's
# template generator shipped, one folder per commit of resources/, by
# building that commit's generator: the fingerprints of the templates an
# installation may hold from an earlier version come from these files.
#   scripts/shipped-template-history.sh OUT [COMMIT...]
# Without commits: every state of the main line that changed the generator,
# and HEAD; a state that does not build (never a version anyone ran) is
# skipped with a word.
set -euo pipefail
repo=$(git rev-parse --show-toplevel)
out=$(realpath -m "${1:?output folder}")
shift
commits=("$@")
if [ ${#commits[@]} -eq 0 ]; then
    mapfile -t commits < <(git -C "$repo" log --first-parent --reverse -m --format=%h HEAD -- \
        ':(glob)resources/*.cpp' ':(glob)resources/*.h' | uniq)
    commits+=("$(git -C "$repo" rev-parse --short HEAD)")
fi
work=${KV_HISTORY_WORK:-$(mktemp -d)}
src="$work/src"
[ -d "$src" ] || git -C "$repo" worktree add --detach "$src" HEAD >/dev/null
writer='#include "resources/reports.h"
#include <QApplication>
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    kv::WriteMissingReports(QString::fromLocal8Bit(argv[1]));
    return 0;
}'
for c in "${commits[@]}"; do
    [ -d "$out/$c" ] && continue
    git -C "$src" checkout -q --force --detach "$c"
    printf '%s\n' "$writer" > "$src/resources/kv_write_shipped.cpp"
    printf '%s\n' 'add_executable(kv_write_shipped kv_write_shipped.cpp)' \
        'target_link_libraries(kv_write_shipped PRIVATE kv_resources Qt6::Widgets)' >> "$src/resources/CMakeLists.txt"
    cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
    if ! ninja -C "$work/build" -j"${KV_JOBS:-4}" kv_write_shipped >/dev/null; then
        git -C "$src" checkout -q -- resources/CMakeLists.txt
        echo "$c: does not build, skipped"
        continue
    fi
    mkdir -p "$out/$c.part"
    QT_QPA_PLATFORM=offscreen "$work/build/resources/kv_write_shipped" "$out/$c.part"
    mv "$out/$c.part" "$out/$c"
    git -C "$src" checkout -q -- resources/CMakeLists.txt
    echo "$c: $(ls "$out/$c" | wc -l) templates"
done
[ -n "${KV_HISTORY_WORK:-}" ] || { git -C "$repo" worktree remove --force "$src"; rm -rf "$work"; }

# The fingerprint of each template (resources/shipped.cpp: the bytes without
# the printer's name and the two dates, SHA-256, 32 hexadecimal digits), with
# the versions that wrote it, as lines of resources/shipped_history.cpp (a
# file that is the current version is left alone at start-up, so the table
# may hold it too).
python3 - "$out" "${commits[@]}" <<'PY'
import hashlib, os, sys
out, commits = sys.argv[1], sys.argv[2:]
def fingerprint(b):
    if len(b) < 24 or b[0] != 25:
        return None
    after = 5 + 2 + (b[5] | b[6] << 8) + 1
    if after + 16 > len(b) or b[after - 1] != 0:
        return None
    return hashlib.sha256(b[:5] + b[after:len(b) - 16]).hexdigest()[:32]
prints = {}
for c in commits:
    folder = os.path.join(out, c)
    if not os.path.isdir(folder):
        continue
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), 'rb') as f:
            p = fingerprint(f.read())
        if p is not None:
            prints.setdefault(name, {}).setdefault(p, []).append(c)
for name in sorted(prints):
    print('        {QStringLiteral("%s"), {' % name)
    for p, cs in prints[name].items():
        print('            QStringLiteral("%s"),   // %s' % (p, ' '.join(cs)))
    print('        }},')
PY
