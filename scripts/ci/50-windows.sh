#!/usr/bin/env bash
# The Windows program and the installation.
#
# Cross-builds quillet.exe, quillet-footprint.exe, quillet-picture.exe and
# quillet-check.exe with
# MinGW-w64 into build-windows/, runs them under wine against the Linux
# programs of stage 10 (build/) on the same bitmaps, arguments and piped
# answers, then checks `cmake --install` (with quillet-to-kicad), the manual
# pages and the two packages of scripts/package.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
linux=${QUILLET_LINUX_BUILD:-build}  # stage 10's build; another one for a trial run

missing=()
command -v x86_64-w64-mingw32-g++ >/dev/null || missing+=(g++-mingw-w64-x86-64)
# Debian's wine runs 64-bit programs with wine64; no i386 architecture needed.
command -v wine >/dev/null || missing+=(wine)
[ -x /usr/lib/wine/wine64 ] || missing+=(wine64)
command -v man >/dev/null || missing+=(man-db)
command -v nroff >/dev/null || missing+=(groff-base)
command -v dpkg-shlibdeps >/dev/null || missing+=(dpkg-dev)
[ -e /usr/include/stb/stb_image.h ] || missing+=(libstb-dev)
bash scripts/install-packages.sh ${missing[@]+"${missing[@]}"}

echo "--- cross-building build-windows/"
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DQUILLET_TESTS=OFF -DCMAKE_CXX_FLAGS=-Werror >/dev/null
cmake --build build-windows -j"$(nproc)"
exe=$root/build-windows/cli/quillet.exe
footprint_exe=$root/build-windows/cli/quillet-footprint.exe
picture_exe=$root/build-windows/cli/quillet-picture.exe
check_exe=$root/build-windows/cli/quillet-check.exe

# Static linking: nothing but DLLs that every Windows has.
for program in "$exe" "$footprint_exe" "$picture_exe" "$check_exe"; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
  for dll in $dlls; do
    case $dll in
      kernel32.dll | msvcrt.dll) ;;
      *) echo "$(basename "$program") needs $dll: it is not linked statically" >&2; exit 1 ;;
    esac
  done
done

echo "--- the Linux program and the test runner in $linux/"
if [ ! -f "$linux/CMakeCache.txt" ]; then
  cmake -S . -B "$linux" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-Werror >/dev/null
fi
cmake --build "$linux" -j"$(nproc)" --target quillet quillet-footprint quillet-picture quillet-check windows_cli_tests

echo "--- the Windows program under wine"
export WINEPREFIX=$root/build-windows/wine-prefix WINEDEBUG=-all
wineboot -i >/dev/null 2>&1
# One wine server for all the runs, instead of one started and stopped by
# each (it fails when one is already up, which is as good).
wineserver -p 2>/dev/null || true
trap 'wineserver -k || true' EXIT
QUILLET_WINDOWS_EXE=$exe QUILLET_LINUX_EXE=$root/$linux/cli/quillet "$linux/tests/windows/windows_cli_tests"
# The footprint program: the same bytes as the Linux one, and a refusal that
# writes nothing.
scratch=$(mktemp -d)
cp examples/quillet-logo.bmp "$scratch/logo.bmp"
for attribute in 0 7; do
  (cd "$scratch" && wine "$footprint_exe" --mask logo.bmp windows.kicad_mod 250 250 $attribute 1 >/dev/null)
  "$linux/cli/quillet-footprint" --mask --name windows "$scratch/logo.bmp" "$scratch/linux.kicad_mod" \
    250 250 $attribute 1
  cmp "$scratch/windows.kicad_mod" "$scratch/linux.kicad_mod" ||
    { echo "quillet-footprint.exe wrote another footprint than quillet-footprint (attribute $attribute)" >&2; exit 1; }
done
status=0
(cd "$scratch" && wine "$footprint_exe" logo.bmp refused.kicad_mod 250 250 0 12 2>/dev/null) || status=$?
[ "$status" -eq 2 ] && [ ! -e "$scratch/refused.kicad_mod" ] ||
  { echo "quillet-footprint.exe with layer 12 ended with $status, or wrote its file" >&2; exit 1; }
rm -rf "$scratch"

# quillet-picture.exe makes the Linux program's BMP of the same picture
# (the example, a 1-bit BMP, is a picture it reads), and refuses what is no
# picture with the same status.
scratch=$(mktemp -d)
"$linux/cli/quillet-picture" --width 20mm examples/quillet-logo.bmp "$scratch/linux.bmp"
wine "$picture_exe" --width 20mm examples/quillet-logo.bmp "$scratch/windows.bmp" >/dev/null
cmp "$scratch/linux.bmp" "$scratch/windows.bmp" ||
  { echo "quillet-picture.exe made another BMP than the Linux program" >&2; exit 1; }
status=0
wine "$picture_exe" README.md "$scratch/none.bmp" >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] && [ ! -e "$scratch/none.bmp" ] ||
  { echo "quillet-picture.exe took README.md as a picture (status $status)" >&2; exit 1; }

# quillet-check.exe gives the Linux program's verdict, word for word and
# with its status, on a rule kept and on rules broken.
for fab in generic oshpark; do
  linux_status=0
  "$linux/cli/quillet-check" --fab $fab examples/quillet-logo.bmp 600 600 4 7 2>"$scratch/linux.txt" || linux_status=$?
  windows_status=0
  wine "$check_exe" --fab $fab examples/quillet-logo.bmp 600 600 4 7 2>"$scratch/windows.txt" >/dev/null ||
    windows_status=$?
  tr -d '\r' <"$scratch/windows.txt" | cmp -s - "$scratch/linux.txt" && [ "$linux_status" -eq "$windows_status" ] ||
    { echo "quillet-check.exe --fab $fab judged otherwise than the Linux program" >&2; exit 1; }
done
rm -rf "$scratch"

echo "--- cmake --install into a scratch prefix"
prefix=$(mktemp -d)
cmake --install "$linux" --prefix "$prefix" >/dev/null
for program in quillet quillet-footprint quillet-to-kicad quillet-picture quillet-check; do
  [ -x "$prefix/bin/$program" ] || { echo "bin/$program was not installed" >&2; exit 1; }
  [ -f "$prefix/share/man/man1/$program.1" ] ||
    { echo "share/man/man1/$program.1 was not installed" >&2; exit 1; }
  status=0
  "$prefix/bin/$program" >/dev/null 2>&1 || status=$?
  [ "$status" -eq 1 ] ||
    { echo "the installed $program without arguments ended with $status, not 1" >&2; exit 1; }
done
check_manual_page() {  # page, then its headings
  local page
  page=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$1" 2>"$prefix/man-warnings")
  if [ -s "$prefix/man-warnings" ]; then
    cat "$prefix/man-warnings" >&2
    exit 1
  fi
  local heading
  for heading in "${@:2}"; do
    grep -q "^$heading" <<<"$page" || { echo "the manual page $1 has no $heading section" >&2; exit 1; }
  done
}
check_manual_page quillet.1 NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES
check_manual_page quillet-footprint.1 NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES
check_manual_page quillet-to-kicad.1 NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES
check_manual_page quillet-picture.1 NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES
check_manual_page quillet-check.1 NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES
# The two installed programs together, into KiCad (pcb-rnd is stage 05's).
"$prefix/bin/quillet" examples/quillet-logo.bmp "$prefix/logo.pcb" 250 250 4 1 >/dev/null
"$prefix/bin/quillet-to-kicad" "$prefix/logo.pcb" "$prefix/logo.kicad_pcb"
head -c 11 "$prefix/logo.kicad_pcb" | grep -qx '(kicad_pcb ' ||
  { echo "the installed quillet-to-kicad wrote no KiCad board" >&2; exit 1; }
"$prefix/bin/quillet-footprint" examples/quillet-logo.bmp "$prefix/logo.kicad_mod" 250 250 4 1
head -c 19 "$prefix/logo.kicad_mod" | grep -qx '(footprint "logo" (' ||
  { echo "the installed quillet-footprint wrote no footprint" >&2; exit 1; }
rm -rf "$prefix"

echo "--- packages"
bash scripts/package.sh
deb=$(ls build-package/linux/packages/quillet_*_amd64.deb)
zip=$(ls build-package/windows/packages/quillet-*-win64.zip)
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/quillet ./usr/share/man/man1/quillet.1 ./usr/share/doc/quillet/copyright \
  ./usr/share/quillet/quillet.html ./usr/bin/quillet-to-kicad ./usr/share/man/man1/quillet-to-kicad.1 \
  ./usr/bin/quillet-footprint ./usr/share/man/man1/quillet-footprint.1 \
  ./usr/bin/quillet-picture ./usr/share/man/man1/quillet-picture.1 \
  ./usr/bin/quillet-check ./usr/share/man/man1/quillet-check.1; do
  grep -q " $file\$" <<<"$contents" || { echo "$deb lacks $file" >&2; exit 1; }
done
grep -q '^-rwxr-xr-x .* \./usr/bin/quillet-to-kicad$' <<<"$contents" ||
  { echo "$deb carries quillet-to-kicad without execute permission" >&2; exit 1; }
# head stops reading after 4 bytes, which fails the pipe (pipefail): only
# the bytes it took count.
magic=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/bin/quillet-to-kicad | head -c 4) || true
[ "$magic" = $'\x7fELF' ] ||
  { echo "$deb carries another quillet-to-kicad than the built program" >&2; exit 1; }
suggests=$(dpkg-deb -f "$deb" Suggests)
for package in pcb-rnd kicad; do
  grep -qw "$package" <<<"$suggests" || { echo "$deb does not suggest $package" >&2; exit 1; }
done
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/quillet/quillet.html |
  cmp -s - build-package/web/quillet.html || { echo "$deb carries another quillet.html" >&2; exit 1; }
dpkg-deb -f "$deb" Depends | grep -q libc6 || { echo "$deb declares no dependency on libc6" >&2; exit 1; }
listing=$(cd "$(dirname "$zip")" && cmake -E tar tf "$(basename "$zip")")
for file in quillet.exe quillet-footprint.exe quillet-picture.exe quillet-check.exe README.md LICENSE.txt quillet.html; do
  grep -q "/$file\$" <<<"$listing" || { echo "$zip lacks $file" >&2; exit 1; }
done
echo "--- Windows build, installation and packages passed"
