#!/usr/bin/env bash
# Builds the Windows zip and checks it as a Windows user would meet it: the
# program, its licence and a French LISEZMOI.txt with CR LF line ends, in one
# folder; the program needs no DLL beyond the system's and, unpacked and run
# under Wine, writes the same listing as on Linux.
# Usage: scripts/check_windows_package.sh [BUILD_DIR]   (default: build-windows,
# configured with cmake/toolchains/windows.cmake)
# Needs: the mingw-w64 cross compiler, wine, unzip.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
build=${1:-build-windows}

fail() {
  echo "check_windows_package: $*" >&2
  exit 1
}

cmake --build "$build" -j2 --target package > /dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=sunpath-$version-windows-x86_64
zip=$top/$build/$name.zip
test -f "$zip" || fail "$name.zip was not made"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
unzip -q "$zip" -d "$unpacked"
listing=$(cd "$unpacked" && find . -type f | sort | tr '\n' ' ')
[ "$listing" = "./$name/LICENSE.txt ./$name/LISEZMOI.txt ./$name/sunpath.exe " ] ||
  fail "the zip holds: $listing"
folder=$unpacked/$name

# Every line of the read-me ends with CR LF, and its letters are ISO 8859-1.
lines=$(wc -l < "$folder/LISEZMOI.txt")
[ "$(grep -c $'\r$' "$folder/LISEZMOI.txt")" = "$lines" ] || fail "LISEZMOI.txt has a line without CR LF"
iconv -f UTF-8 -t UTF-8 "$folder/LISEZMOI.txt" > /dev/null 2>&1 &&
  fail "LISEZMOI.txt is not ISO 8859-1"
grep -q "sunpath.exe" "$folder/LISEZMOI.txt" || fail "LISEZMOI.txt does not say how to run it"
grep -q "double-cliquer" "$folder/LISEZMOI.txt" || fail "LISEZMOI.txt does not tell the double-click"

# Only the system's own DLLs (ADVAPI32 seeds the stack protector).
headers=$(x86_64-w64-mingw32-objdump -p "$folder/sunpath.exe")
dlls=$(sed -n 's/^\tDLL Name: //p' <<< "$headers" | sort | tr '\n' ' ')
[ "$dlls" = "ADVAPI32.dll KERNEL32.dll msvcrt.dll " ] || fail "sunpath.exe needs: $dlls"
# Hardened as mingw-w64 can: loaded anywhere (ASLR, 64-bit entropy, with the
# relocations it needs), data never executed.
for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
  grep -q "^[[:space:]]*$flag\$" <<< "$headers" || fail "sunpath.exe is not marked $flag"
done
x86_64-w64-mingw32-objdump -h "$folder/sunpath.exe" | grep -q ' \.reloc ' ||
  fail "sunpath.exe has no relocations: Windows cannot move it"

work=$unpacked/work
mkdir "$work"
(cd "$work" && printf '45 0 1 21 6\r\n' | wine "$folder/sunpath.exe" > console.bin) ||
  fail "sunpath.exe failed"
cmp "$work/Sun_path.txt" "$top/tests/fixtures/lat45_june21.txt" ||
  fail "sunpath.exe wrote another listing"
echo "$name.zip: the program, its licence and LISEZMOI.txt; checked"
