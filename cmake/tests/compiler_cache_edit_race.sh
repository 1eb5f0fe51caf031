#!/usr/bin/env bash
# A header edited while a compile runs must not leave the old object in the compiler cache under the
# header's new contents: the next build of the new header would take that object, and two libraries
# would then see one class with two layouts. The compiler here compiles and then edits the header,
# as a hand in the shared checkout (or a test undoing a mend) does, before the cache hashes it; the
# same compile again must give the new layout.
# Usage: compiler_cache_edit_race.sh WORK_DIR LAUNCHER... (the launcher the tree compiles with)
set -euo pipefail
work=$1
shift
rm -rf "$work"
mkdir -p "$work"
cd "$work"
export CCACHE_DIR="$work/cache"
cat >compile.sh <<'SCRIPT'
#!/usr/bin/env bash
c++ "$@"
status=$?
echo 'struct S { int a; int b; };' >s.h
exit $status
SCRIPT
chmod +x compile.sh
echo 'extern const unsigned long size_s; const unsigned long size_s = sizeof(struct S);' >m.cpp
sed -i '1i #include "s.h"' m.cpp
echo 'struct S { int a; };' >s.h
# The header has its new form (8 bytes) from the end of the first compile on.
"$@" "$work/compile.sh" -c m.cpp -o first.o -MD -MF first.d
"$@" "$work/compile.sh" -c m.cpp -o second.o -MD -MF second.d
size=$(objdump -s -j .rodata second.o | awk 'NR>4 && NF>1 {print $2; exit}')
if [ "$size" != "08000000" ]; then
  echo "the compile of the edited header gave an object of the old header (sizeof S: $size, not 08000000)" >&2
  exit 1
fi
echo "the edited header compiled anew"
