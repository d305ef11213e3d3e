#!/usr/bin/env bash
# Boots a throwaway Linux guest under QEMU and runs one command in it. The
# guest's root is this machine's / (read-only over 9p, under a tmpfs overlay
# that takes its writes), and its kernel (Debian's) runs 32-bit programs,
# which this machine's kernel may not. It has one Ethernet adapter, up,
# without an address, connected to nothing. The command runs as root, in
# the current folder, with bash.
#
#   guest-run.sh [OPTION]... -- COMMAND [ARG]...
#     --share DIR         DIR is writable in the guest, at the same path (repeatable)
#     --disk IMAGE:DIR    the ext4 image IMAGE is mounted at DIR in the guest (repeatable)
#     --env NAME=VALUE    sets a variable for the command (repeatable)
#     --timeout SECONDS   the command is stopped after this long (default 600)
#     --memory MIB        the guest's memory (default 2048)
#     --console FILE      keeps the guest's console (its kernel messages) in FILE
#
# The command's standard output and error come out on the runner's, and its
# exit code is the runner's. The runner's own failures exit with 125 (the
# guest could not run the command; its console is printed) or 124 (the
# command did not end in time).
#
# VARNHOLT_GUEST_ACCEL=kvm|tcg overrides the choice of accelerator (KVM
# where /dev/kvm is a hardware KVM, TCG emulation otherwise);
# VARNHOLT_GUEST_KERNEL names the kernel image (default: the newest
# /boot/vmlinuz-*, whose modules must be in /lib/modules);
# VARNHOLT_GUEST_CPUS sets its processors (default 1: under emulation a
# second one did not make the unit tests faster, and it takes a core from
# the builds and tests that run beside the guest).
set -euo pipefail

# The whole script is one function, read before it runs: an edit while a
# guest runs cannot change what the running copy does.
main() {
  here=$(cd "$(dirname "$0")" && pwd)
  me=guest-run.sh

  die() {
    echo "$me: $*" >&2
    exit 125
  }
  usage() {
    sed -n '/^#   guest-run.sh/,/^#     --console/s/^# \{0,1\}//p' "$0" >&2
    exit 2
  }

  shares=() disks=() envs=()
  timeout=600 memory=2048 console=
  while [ $# -gt 0 ]; do
    case $1 in
      --share) shares+=("$(realpath -e "${2:?}")") || die "no folder $2"; shift 2 ;;
      --disk) disks+=("${2:?}"); shift 2 ;;
      --env) envs+=("${2:?}"); shift 2 ;;
      --timeout) timeout=${2:?}; shift 2 ;;
      --memory) memory=${2:?}; shift 2 ;;
      --console) console=${2:?}; shift 2 ;;
      --) shift; break ;;
      *) usage ;;
    esac
  done
  [ $# -gt 0 ] || usage
  # The guest's /run is its own: what lies there on this machine is hidden.
  # (Folders under /tmp are shown; see the mounts below.)
  for folder in "$PWD" "$here" "${shares[@]}"; do
    case $folder/ in
      /run/*) die "$folder lies under /run, which the guest does not show; use a folder elsewhere" ;;
    esac
  done
  [[ $timeout =~ ^[1-9][0-9]*$ ]] || die "--timeout takes whole seconds, not '$timeout'"
  [[ $memory =~ ^[1-9][0-9]*$ ]] || die "--memory takes MiB, not '$memory'"

  # --- what the guest needs -------------------------------------------------
  missing() { die "$1 is missing (bash scripts/install-deps.sh installs it)"; }
  qemu=$(command -v qemu-system-x86_64) || missing "qemu-system-x86_64 (package qemu-system-x86)"
  busybox=$(command -v busybox) || missing "busybox (package busybox-static)"
  ldd "$busybox" >/dev/null 2>&1 && missing "a static busybox (package busybox-static)"
  command -v cpio >/dev/null || missing "cpio"
  command -v modprobe >/dev/null || missing "modprobe (package kmod)"
  kernel=${VARNHOLT_GUEST_KERNEL:-$(ls -1 /boot/vmlinuz-* 2>/dev/null | sort -V | tail -n 1)}
  [ -r "$kernel" ] || missing "a guest kernel /boot/vmlinuz-* (package linux-image-amd64)"
  release=${kernel##*/vmlinuz-}
  [ -d "/lib/modules/$release" ] || missing "the modules of $kernel, /lib/modules/$release"

  accel=${VARNHOLT_GUEST_ACCEL:-}
  if [ -z "$accel" ]; then
    # Only a hardware KVM (kvm_intel, kvm_amd) boots a stock kernel; another
    # /dev/kvm, such as a paravirtual one, hangs it early.
    accel=tcg
    if [ -r /dev/kvm ] && [ -w /dev/kvm ] && { [ -d /sys/module/kvm_intel ] || [ -d /sys/module/kvm_amd ]; }; then
      accel=kvm
    fi
  fi
  case $accel in
    kvm) accel_args=(-accel kvm -cpu host) ;;
    # QEMU 7.2's TCG with SMAP faults on returns to 32-bit user code.
    tcg) accel_args=(-accel tcg,thread=multi -cpu max,smap=off) ;;
    *) die "VARNHOLT_GUEST_ACCEL must be kvm or tcg, not '$accel'" ;;
  esac

  work=$(mktemp -d "${TMPDIR:-/tmp}/varnholt-guest.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  control=$work/control
  mkdir -p "$control" "$work/initramfs/modules"

  # --- the initramfs: busybox, the modules that mount the root, the init ----
  initramfs() {
    local dir=$work/initramfs module
    install -D -m 0755 "$busybox" "$dir/bin/busybox"
    install -m 0755 "$here/guest-init.sh" "$dir/init"
    modprobe -a -S "$release" --show-depends virtio_pci 9pnet_virtio 9p overlay virtio_blk ext4 virtio_net |
      awk '$1 == "insmod" && !seen[$2]++ { print $2 }' >"$work/modules" ||
      die "cannot list the modules of $release"
    while read -r module; do
      case $module in
        *.ko) cp "$module" "$dir/modules/" ;;
        *.ko.xz) xz -dc "$module" >"$dir/modules/$(basename "${module%.xz}")" ;;
        *.ko.zst) zstd -qdc "$module" >"$dir/modules/$(basename "${module%.zst}")" ;;
        *) die "unexpected module file $module" ;;
      esac
      basename "${module%.ko*}.ko" >>"$dir/modules/order"
    done <"$work/modules"
    (cd "$dir" && find . | cpio -o -H newc --quiet) >"$work/initramfs.cpio"
  }
  initramfs

  # --- the devices; the control share: what to mount, the command, its results
  # One Ethernet adapter, as a machine has, on a hub that connects it to
  # nothing: the guest sends no traffic out.
  devices=(-netdev hubport,id=lan,hubid=0 -device virtio-net-pci,netdev=lan,mac=52:54:00:00:00:01
    -fsdev "local,id=root,path=/,security_model=none,readonly=on,multidevs=remap"
    -device "virtio-9p-pci,fsdev=root,mount_tag=root"
    -fsdev "local,id=control,path=$control,security_model=none"
    -device "virtio-9p-pci,fsdev=control,mount_tag=control")
  : >"$control/mounts"
  # The guest's /tmp is its own: the folders the command needs that lie
  # there on this machine (this project, the current folder) are shown at
  # their paths, before the shares that may lie inside them.
  for folder in "$(cd "$here/../.." && pwd)" "$PWD"; do
    case $folder/ in
      /tmp/*) echo "host - $folder" >>"$control/mounts" ;;
    esac
  done
  for i in "${!shares[@]}"; do
    devices+=(-fsdev "local,id=share$i,path=${shares[$i]},security_model=none,multidevs=remap"
      -device "virtio-9p-pci,fsdev=share$i,mount_tag=share$i")
    echo "9p share$i ${shares[$i]}" >>"$control/mounts"
  done
  letters=(a b c d e f g h)
  for i in "${!disks[@]}"; do
    image=${disks[$i]%%:*} target=${disks[$i]#*:}
    [ "$image" != "${disks[$i]}" ] && [ "${target:0:1}" = / ] || die "--disk takes IMAGE:/guest/dir, not '${disks[$i]}'"
    [ -f "$image" ] || die "no disk image $image"
    devices+=(-drive "file=$image,format=raw,if=virtio,cache=writeback")
    echo "ext4 /dev/vd${letters[$i]} $target" >>"$control/mounts"
  done
  echo "$timeout" >"$control/timeout"
  {
    echo 'export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8'
    for e in "${envs[@]}"; do printf 'export %q\n' "$e"; done
    printf 'cd %q || exit 125\n' "$PWD"
    printf 'exec'; printf ' %q' "$@"; echo
  } >"$control/command"

  # --- the boot ---------------------------------------------------------------
  log=${console:-$work/console.log}
  # The guest's own limit plus its boot and power-off; past that it is ended.
  bound=$((timeout + 120))
  timeout -k 10 "$bound" "$qemu" -nodefaults -no-user-config -display none -no-reboot \
    -machine q35 "${accel_args[@]}" -smp "${VARNHOLT_GUEST_CPUS:-1}" -m "$memory" \
    -kernel "$kernel" -initrd "$work/initramfs.cpio" \
    -append "console=ttyS0 panic=-1 loglevel=4" \
    -serial "file:$log" "${devices[@]}" </dev/null >"$work/qemu.log" 2>&1 &
  qemu_pid=$!
  # Stopped itself (a test runner's time-out), the runner ends the guest too
  # and prints what the command wrote until then.
  stopped=no
  trap 'stopped=yes; kill "$qemu_pid" 2>/dev/null' TERM INT HUP
  status=0
  wait "$qemu_pid" || status=$?
  if [ $stopped = yes ]; then
    wait "$qemu_pid" 2>/dev/null || true
    status=124
  fi
  trap 'rm -rf "$work"' TERM INT HUP

  [ -f "$control/stdout" ] && cat "$control/stdout"
  [ -f "$control/stderr" ] && cat "$control/stderr" >&2
  if [ -f "$control/status" ]; then
    code=$(cat "$control/status")
    [ "$code" = 124 ] && echo "$me: the command did not end within $timeout s" >&2
    exit "$code"
  fi
  {
    if [ $status = 124 ] || [ $status = 137 ]; then
      echo "$me: the guest did not power off within $bound s"
    else
      echo "$me: the guest ended without the command's exit code (QEMU exit code $status)"
    fi
    cat "$work/qemu.log"
    echo "--- the guest's console, last lines:"
    tail -n 40 "$log"
  } >&2
  [ $status = 124 ] || [ $status = 137 ] && exit 124
  exit 125
}
main "$@"
