# Sourced by the package checks: a fresh Debian 12 root made by debootstrap
# (minbase), for the build machine's architecture or, under qemu-user,
# another one. Needs root, debootstrap and the Debian mirror; for another
# architecture also qemu-user-static and binfmt_misc, which are set up here
# when the kernel does not run that architecture's programs yet, and set back
# as they were by root_cleanup.
#
#   make_root ARCH   makes "$root"; returns non-zero, the reason in
#                    $root_failure, when it cannot
#   in_root CMD...   runs a command inside it, with a plain environment
#   mount_systems_in_root   binds /proc, /sys and /dev into it
#   root_cleanup     unmounts and removes it (never while anything is still
#                    mounted below it), and undoes what was set up
#
# The caller sets "trap root_cleanup EXIT" (or calls it from its own trap).

root=""
root_failure=""
root_mirror=${SUNPATH_DEBIAN_MIRROR:-http://deb.debian.org/debian}
# What this script made the kernel run through qemu, to be undone.
binfmt_enabled=()
binfmt_registered=()
binfmt_mounted=""

in_root() {
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    DEBIAN_FRONTEND=noninteractive "$@"
}

# The build machine's /proc, /sys and /dev, as apt and dpkg expect them.
mount_systems_in_root() {
  local dir
  for dir in proc sys dev; do
    mount --rbind "/$dir" "$root/$dir"
    mount --make-rslave "$root/$dir"
  done
}

root_cleanup() {
  if [ -n "$root" ] && [ -d "$root" ]; then
    local dir
    for dir in dev sys proc; do
      if mountpoint -q "$root/$dir"; then
        umount -R "$root/$dir" || umount -R -l "$root/$dir" || true
      fi
    done
    if awk -v r="$root/" 'index($5, r) == 1 { found = 1 } END { exit !found }' /proc/self/mountinfo; then
      echo "debian_root: $root still has mounts; left in place" >&2
    else
      rm -rf --one-file-system "$root"
    fi
    rm -f "$root.log"
  fi
  root=""
  local name
  for name in "${binfmt_enabled[@]}"; do
    update-binfmts --disable "$name" > /dev/null 2>&1 || true
  done
  for name in "${binfmt_registered[@]}"; do
    [ ! -e "/proc/sys/fs/binfmt_misc/$name" ] || echo -1 > "/proc/sys/fs/binfmt_misc/$name" || true
  done
  binfmt_enabled=()
  binfmt_registered=()
  if [ -n "$binfmt_mounted" ]; then
    umount /proc/sys/fs/binfmt_misc 2> /dev/null || true
    binfmt_mounted=""
  fi
}

# Lets the kernel run ARCH's programs through qemu-user-static, which opens
# its emulator once (the F flag), so that it works inside a root too.
run_through_qemu() { # ARCH
  local qemu
  case "$1" in
    arm64) qemu=aarch64 ;;
    armhf) qemu=arm ;;
    i386) qemu=i386 ;;
    *) root_failure="no emulator known for $1"; return 1 ;;
  esac
  if [ ! -x "/usr/bin/qemu-$qemu-static" ]; then
    root_failure="qemu-$qemu-static is missing (apt-get install qemu-user-static binfmt-support)"
    return 1
  fi
  if [ ! -e /proc/sys/fs/binfmt_misc/register ]; then
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2> /dev/null ||
      { root_failure="binfmt_misc cannot be mounted here"; return 1; }
    binfmt_mounted=yes
  fi
  if [ -e "/usr/share/binfmts/qemu-$qemu" ]; then
    if ! grep -qx enabled "/proc/sys/fs/binfmt_misc/qemu-$qemu" 2> /dev/null; then
      update-binfmts --enable "qemu-$qemu" > /dev/null 2>&1 ||
        { root_failure="update-binfmts cannot enable qemu-$qemu"; return 1; }
      binfmt_enabled+=("qemu-$qemu")
    fi
  elif [ "$qemu" = i386 ]; then
    # Debian registers no emulator for i386 on amd64, whose kernels usually
    # run its programs themselves; this one does not.
    local name=sunpath-qemu-i386
    if [ ! -e "/proc/sys/fs/binfmt_misc/$name" ]; then
      printf '%s' ":$name:M::\\x7fELF\\x01\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\x03\\x00:\\xff\\xff\\xff\\xff\\xff\\xfe\\xfe\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff:/usr/bin/qemu-i386-static:F" \
        > /proc/sys/fs/binfmt_misc/register 2> /dev/null ||
        { root_failure="binfmt_misc refuses an emulator for i386"; return 1; }
      binfmt_registered+=("$name")
    fi
  else
    root_failure="qemu-user-static registers no emulator for $1"
    return 1
  fi
}

# Called as a condition, where "set -e" does not act: every step is checked.
make_root() { # ARCH
  local arch=$1
  root_failure=""
  root=$(mktemp -d "${TMPDIR:-/var/tmp}/sunpath-root-$arch.XXXXXX") || return 1
  # The root's own "/": users such as _apt and man must get through it.
  chmod 755 "$root" || return 1
  if [ "$arch" = "$(dpkg --print-architecture)" ]; then
    echo "== fresh Debian 12 root (debootstrap --variant=minbase bookworm)"
    if ! debootstrap --variant=minbase bookworm "$root" "$root_mirror" > "$root.log" 2>&1; then
      tail -n 20 "$root.log" >&2
      root_failure="debootstrap could not make a root from $root_mirror"
      return 1
    fi
    rm -f "$root.log"
    return 0
  fi
  echo "== fresh Debian 12 $arch root (debootstrap --foreign, then its second stage under qemu-user)"
  if ! debootstrap --arch="$arch" --variant=minbase --foreign bookworm "$root" "$root_mirror" \
    > "$root.log" 2>&1; then
    tail -n 20 "$root.log" >&2
    root_failure="debootstrap could not fetch the $arch root from $root_mirror"
    return 1
  fi
  if ! chroot "$root" /bin/true 2> /dev/null; then
    run_through_qemu "$arch" || return 1
    chroot "$root" /bin/true 2> /dev/null ||
      { root_failure="the kernel does not run $arch programs, even through qemu"; return 1; }
  fi
  if ! chroot "$root" /debootstrap/debootstrap --second-stage >> "$root.log" 2>&1; then
    tail -n 20 "$root.log" >&2
    root_failure="the second stage of the $arch root failed"
    return 1
  fi
  rm -f "$root.log"
}
