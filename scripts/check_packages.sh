#!/usr/bin/env bash
# Builds the Debian package and checks it as a person who installs it would
# meet it: both manual pages lint-clean, lintian without an error, and on a
# fresh Debian 12 root "apt-get install ./sunpath_VERSION_ARCH.deb" installs
# it with its dependencies, sunpath runs from the path and writes the right
# listing, sunpath-view serves its page, man shows the French page in a
# French locale and the English one otherwise, and removing the package
# leaves nothing of it behind.
#
# The fresh root is made by debootstrap, which needs root and the Debian
# mirror; without them the package is unpacked by "dpkg -x" into a scratch
# directory instead and checked there, and the reason is printed.
#
# Usage: scripts/check_packages.sh [BUILD_DIR]   (default: build)
# Needs: cmake, lintian, mandoc, man-db, dpkg-dev (dpkg-shlibdeps),
# debootstrap, and "npm ci" run in viewer/ (the package holds the viewer).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
build=${1:-build}
mirror=${SUNPATH_DEBIAN_MIRROR:-http://deb.debian.org/debian}
fixture=$top/tests/fixtures/lat45_june21.txt
# comm and sort must agree on the order of names.
export LC_ALL=C

fail() {
  echo "check_packages: $*" >&2
  exit 1
}

echo "== manual pages (mandoc -T lint)"
mandoc -T lint man/sunpath.1 man/fr/sunpath.1 man/sunpath-view.1
echo "the pages are clean"

echo "== package"
test -f viewer/node_modules/x_ite/dist/x_ite.min.js ||
  fail "the viewer's npm packages are missing: run 'npm ci' in viewer/ (or sh scripts/prerequisites.sh test)"
cmake -S . -B "$build" > /dev/null
cmake --build "$build" -j2 --target package
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=sunpath_${version}_$(dpkg --print-architecture).deb
deb=$top/$build/$name
test -f "$deb" || fail "$name was not made"

contents=$(dpkg-deb --fsys-tarfile "$deb" | tar -t)
for path in usr/bin/sunpath usr/bin/sunpath-view \
  usr/share/man/man1/sunpath.1.gz usr/share/man/fr/man1/sunpath.1.gz \
  usr/share/man/man1/sunpath-view.1.gz usr/share/sunpath/lib/server.js \
  usr/share/doc/sunpath/copyright usr/share/doc/sunpath/changelog.gz \
  usr/share/sunpath/page/index.html usr/share/sunpath/x_ite/x_ite.min.js \
  usr/share/sunpath/x_ite/LICENSE.md; do
  grep -qx "\./$path" <<< "$contents" || fail "$name lacks /$path"
done
if grep -v '^\./usr/' <<< "$contents" | grep -vqx '\./'; then
  fail "$name holds files outside /usr"
fi
[ "$(dpkg-deb --field "$deb" Section)" = science ] || fail "the section is not science"
[[ "$(dpkg-deb --field "$deb" Depends)" == *libc6* ]] || fail "no dependency was computed"
[[ "$(dpkg-deb --field "$deb" Recommends)" == nodejs* ]] || fail "nodejs is not recommended"
# One summary line, then an extended description.
description=$(dpkg-deb --field "$deb" Description)
[ "$(wc -l <<< "$description")" -gt 2 ] || fail "the extended description is empty"
echo "$name: $(grep -vc '/$' <<< "$contents") files"

echo "== lintian"
# Prints every tag down to the informational ones; only errors fail.
lintian --fail-on error --display-info --tag-display-limit 0 "$deb"
echo "lintian: no error"

# Every path the package holds, directories included, as snapshot lists them.
package_paths=$(sed 's|/$||' <<< "$contents" | grep -vx '\.' | LC_ALL=C sort)

check_listing() { # DIR: the listing the package's sunpath wrote there
  cmp "$1/Sun_path.txt" "$fixture" || fail "Sun_path.txt differs from $fixture"
  echo "sunpath from the path wrote the expected Sun_path.txt"
}

# A root made by debootstrap; its path is known to cleanup, which runs on
# every exit and never removes it while anything is still mounted below it.
root=""
unpacked=""
cleanup() {
  if [ -n "$root" ] && [ -d "$root" ]; then
    for dir in dev sys proc; do
      if mountpoint -q "$root/$dir"; then
        umount -R "$root/$dir" || umount -R -l "$root/$dir" || true
      fi
    done
    if awk -v r="$root/" 'index($5, r) == 1 { found = 1 } END { exit !found }' /proc/self/mountinfo; then
      echo "check_packages: $root still has mounts; left in place" >&2
    else
      rm -rf --one-file-system "$root"
    fi
    rm -f "$root.log"
  fi
  if [ -n "$unpacked" ]; then
    rm -rf "$unpacked"
  fi
}
trap cleanup EXIT

in_root() {
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    DEBIAN_FRONTEND=noninteractive "$@"
}

# Every name in the root but the places apt, dpkg, logs and scratch files use.
snapshot() {
  (cd "$root" && find . -xdev \( -path ./proc -o -path ./sys -o -path ./dev -o -path ./run \
    -o -path ./tmp -o -path ./var/tmp -o -path ./var/cache -o -path ./var/log \
    -o -path ./var/lib/apt -o -path ./var/lib/dpkg \) -prune -o -print | LC_ALL=C sort)
}

# Called as a condition, where "set -e" does not act: every step is checked.
make_root() {
  echo "== fresh Debian 12 root (debootstrap --variant=minbase bookworm)"
  root=$(mktemp -d "${TMPDIR:-/var/tmp}/sunpath-root.XXXXXX") || return 1
  # The root's own "/": users such as _apt and man must get through it.
  chmod 755 "$root" || return 1
  if ! debootstrap --variant=minbase bookworm "$root" "$mirror" > "$root.log" 2>&1; then
    tail -n 20 "$root.log" >&2
    return 1
  fi
  rm -f "$root.log"
}

check_in_root() {
  local dir
  for dir in proc sys dev; do
    mount --rbind "/$dir" "$root/$dir"
    mount --make-rslave "$root/$dir"
  done
  cp /etc/resolv.conf "$root/etc/resolv.conf"

  # What "man" needs, as a person who reads manual pages has it.
  in_root apt-get update -qq
  in_root apt-get install -y -qq --no-install-recommends man-db locales > /dev/null
  sed -i 's/^# *\(fr_FR\.UTF-8 UTF-8\)/\1/' "$root/etc/locale.gen"
  in_root locale-gen
  local before
  before=$(snapshot)

  echo "== apt-get install ./$name"
  cp "$deb" "$root/tmp/$name"
  in_root sh -c "cd /tmp && apt-get install -y -q ./$name"
  rm "$root/tmp/$name"
  [ "$(in_root dpkg-query -W -f='${Status}' nodejs)" = "install ok installed" ] ||
    fail "nodejs, which the package recommends, was not installed"
  local installed
  installed=$(snapshot)

  echo "== sunpath from the path"
  [ "$(in_root sh -c 'command -v sunpath')" = /usr/bin/sunpath ] || fail "sunpath is not on the path"
  local run
  run=$(in_root mktemp -d)
  in_root sh -c "cd '$run' && printf '45 0 1 21 6\n' | sunpath > /dev/null"
  check_listing "$root$run"

  echo "== sunpath-view serves its page"
  in_root sh -s "$run" <<'EOF' || fail "sunpath-view did not serve its page"
cd "$1"
timeout 60 sunpath-view --no-open --port 0 . > view.out 2>&1 &
viewer=$!
tries=0
until grep -q '^http://127\.0\.0\.1:[0-9]*/?token=' view.out; do
  tries=$((tries + 1))
  if [ "$tries" -gt 100 ] || ! kill -0 "$viewer" 2> /dev/null; then
    cat view.out >&2
    kill "$viewer" 2> /dev/null
    exit 1
  fi
  sleep 0.1
done
address=$(head -n 1 view.out)
# The address carries the secret, which comes back as a cookie; without
# it, the page is refused.
node -e '
const address = process.argv[1];
const page = new URL("/", address).href;
(async () => {
  const opened = await fetch(address, { redirect: "manual" });
  const cookie = (opened.headers.get("set-cookie") || "").split(";")[0];
  const refused = await fetch(page);
  const served = await fetch(page, { headers: { cookie } });
  process.exit(opened.status === 303 && refused.status === 403 && served.ok ? 0 : 1);
})().catch(() => process.exit(1));
' "$address"
status=$?
kill "$viewer"
wait "$viewer"
echo "$address answered"
exit "$status"
EOF
  rm -rf "${root:?}$run"

  echo "== man sunpath"
  check_man_in_root fr_FR.UTF-8 /usr/share/man/fr/man1/sunpath.1.gz '^NOM$' 'montrer la course du soleil' 'degrés'
  check_man_in_root C.UTF-8 /usr/share/man/man1/sunpath.1.gz '^NAME$' "show the sun's path" 'degré'
  check_man_in_root "" /usr/share/man/man1/sunpath.1.gz '^NAME$' "show the sun's path" 'asks, in French'

  echo "== apt-get remove sunpath"
  in_root apt-get remove -y -q sunpath
  if in_root dpkg-query -W sunpath > /dev/null 2>&1 &&
     [ "$(in_root dpkg-query -W -f='${db:Status-Abbrev}' sunpath)" != "un " ]; then
    in_root apt-get purge -y -q sunpath
  fi
  if in_root dpkg-query -W sunpath > /dev/null 2>&1; then
    fail "dpkg still knows sunpath after it was removed and purged"
  fi
  local after taken kept
  after=$(snapshot)
  # Removing took away only the package's own paths, and added none...
  taken=$(comm -23 <(echo "$installed") <(echo "$after"))
  [ -z "$(comm -23 <(echo "$taken") <(echo "$package_paths"))" ] ||
    fail "removing sunpath took away what was not its own:
$(comm -23 <(echo "$taken") <(echo "$package_paths"))"
  [ -z "$(comm -13 <(echo "$installed") <(echo "$after"))" ] ||
    fail "removing sunpath left new files:
$(comm -13 <(echo "$installed") <(echo "$after"))"
  # ...and every one of them that was not there before is gone; what stays
  # is what its dependencies brought.
  kept=$(comm -12 <(echo "$package_paths") <(echo "$after") | comm -23 - <(echo "$before"))
  [ -z "$kept" ] || fail "left behind after removing sunpath:
$kept"
  echo "nothing of the package is left"
}

check_man_in_root() { # LANG FILE HEADING TEXT ANOTHER_TEXT
  local lang=$1 file=$2 shown chosen
  local env=(env MANPAGER=cat MANWIDTH=80)
  [ -z "$lang" ] || env+=("LANG=$lang")
  chosen=$(in_root "${env[@]}" man -w sunpath)
  [ "$chosen" = "$file" ] || fail "man in locale '${lang:-unset}' chose $chosen, not $file"
  # Justified lines may widen a space: squeeze them before looking.
  shown=$(in_root "${env[@]}" man sunpath 2> "$root/tmp/man.err" | tr -s ' ')
  if [ -s "$root/tmp/man.err" ]; then
    cat "$root/tmp/man.err" >&2
    fail "man sunpath in locale '${lang:-unset}' complained"
  fi
  rm -f "$root/tmp/man.err"
  local pattern
  for pattern in "$3" "$4" "$5"; do
    grep -q "$pattern" <<< "$shown" ||
      fail "man sunpath in locale '${lang:-unset}' did not show '$pattern'"
  done
  echo "LANG=${lang:-(unset)}: man sunpath shows $file"
}

unpacked_root() { # REASON
  echo "== the package unpacked by dpkg -x (no fresh root: $1)"
  unpacked=$(mktemp -d)
  dpkg -x "$deb" "$unpacked"
  mkdir "$unpacked/run"
  (cd "$unpacked/run" && printf '45 0 1 21 6\n' | PATH="$unpacked/usr/bin:$PATH" sunpath > /dev/null)
  check_listing "$unpacked/run"
  "$unpacked/usr/bin/sunpath-view" --help > /dev/null
  local chosen
  if locale -a | grep -qix 'fr_FR\.utf-\?8'; then
    chosen=$(LC_ALL='' LANG=fr_FR.UTF-8 MANPATH=$unpacked/usr/share/man man -w sunpath)
    [ "$chosen" = "$unpacked/usr/share/man/fr/man1/sunpath.1.gz" ] ||
      fail "man in a French locale chose $chosen"
  else
    echo "SKIPPED: man in a French locale (no fr_FR.UTF-8 locale here)"
  fi
  chosen=$(LC_ALL='' LANG=C.UTF-8 MANPATH=$unpacked/usr/share/man man -w sunpath)
  [ "$chosen" = "$unpacked/usr/share/man/man1/sunpath.1.gz" ] || fail "man in the C locale chose $chosen"
  echo "man chooses the French page in a French locale and the English one otherwise"
  echo "SKIPPED: installing and removing with apt-get in a fresh root ($1)"
}

if [ "$(id -u)" -ne 0 ]; then
  unpacked_root "debootstrap and chroot need root"
elif ! command -v debootstrap > /dev/null; then
  unpacked_root "debootstrap is not installed"
elif make_root; then
  check_in_root
else
  cleanup
  root=""
  unpacked_root "debootstrap could not make a root from $mirror"
fi
echo "== packages: all checks passed"
