# Debian roots for the tests, made by debootstrap from the Debian mirror that
# apt on this machine is configured with and kept in the machine's cache
# (${XDG_CACHE_HOME:-~/.cache}/varnholt/debianNN), where every build tree
# and clone on the machine finds them. Sourced by the scripts that use them:
#
#   debian_sources SUITE      "deb URI SUITE COMPONENT" lines: this machine's
#                             Debian sources, their release names changed to
#                             SUITE's (bookworm-security -> trixie-security)
#   debian_cache SUITE [PURPOSE]
#                             a cache folder for SUITE's roots (bookworm:
#                             debian12; with a PURPOSE: debian12-PURPOSE)
#   debian_root CACHE SUITE [--include=PKG,...] [--apt-install=PKG,...]
#                             makes SUITE's minbase root in CACHE/root unless
#                             it is there already with these options and
#                             mirror; prints the root's path. --apt-install
#                             installs packages with apt-get once the root is
#                             made, for those whose dependencies debootstrap
#                             cannot resolve (ansible-core, facter)
#
# Each fails with a message on standard error and status 1, or 77 where this
# machine cannot make a root (no debootstrap, no Debian source in apt).

# The Debian releases the tests know, by name.
debian_version() {
  case $1 in
    bookworm) echo 12 ;;
    trixie) echo 13 ;;
    *) echo "debian_root.sh: unknown Debian release '$1'" >&2; return 1 ;;
  esac
}

debian_cache() {
  local version
  version=$(debian_version "$1") || return 1
  echo "${XDG_CACHE_HOME:-$HOME/.cache}/varnholt/debian$version${2:+-$2}"
}

debian_sources() {
  local suite=$1 host
  host=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [ -n "$host" ] || { echo "debian_root.sh: /etc/os-release names no release" >&2; return 77; }
  apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT) $(ORIGIN)' \
    "Created-By: Packages" "Architecture: $(dpkg --print-architecture)" |
    awk -v host="$host" -v suite="$suite" '$4 == "Debian" && index($2, host) == 1 {
      print "deb", $1, suite substr($2, length(host) + 1), $3 }' | sort -u
}

# Installs the comma-separated PACKAGES with apt-get into ROOT, in a mount
# namespace of its own, and drops what apt downloaded.
debian_root_apt_install() {
  local root=$1 packages=$2
  unshare --mount --propagation private chroot "$root" /bin/sh -ec '
    mount -t proc proc /proc
    export PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends $(echo "$1" | tr , " ")
    apt-get clean
    rm -rf /var/lib/apt/lists/*
    umount /proc' sh "$packages"
}

debian_root() {
  local cache=$1 suite=$2 sources mirror stamp new scratch option apt_packages=""
  shift 2
  local debootstrap_options=()
  for option in "$@"; do
    case $option in
      --apt-install=*) apt_packages=${option#--apt-install=} ;;
      *) debootstrap_options+=("$option") ;;
    esac
  done
  command -v debootstrap >/dev/null ||
    { echo "debian_root.sh: debootstrap is not installed (scripts/install-deps.sh package)" >&2; return 77; }
  sources=$(debian_sources "$suite") || return $?
  mirror=$(awk -v suite="$suite" '$3 == suite { print $2; exit }' <<<"$sources")
  [ -n "$mirror" ] || { echo "debian_root.sh: apt here has no Debian source to take $suite from" >&2; return 77; }
  # Made again when the options or the mirror change. debootstrap writes
  # into a scratch folder, so an interrupted run leaves no half-made root.
  stamp="--variant=minbase $* $suite $mirror"
  if [ "$(cat "$cache/root.stamp" 2>/dev/null)" != "$stamp" ]; then
    echo "Making a Debian $(debian_version "$suite") root in $cache (once): debootstrap $stamp" >&2
    rm -rf "$cache/root" "$cache/root.stamp"
    mkdir -p "$cache"
    # debootstrap cannot work in a path with a blank: then the root is made
    # in /var/tmp and moved.
    scratch=$cache
    [[ $cache != *[[:space:]]* ]] || scratch=/var/tmp
    new=$(mktemp -d "$scratch/varnholt-root.new.XXXXXX")
    chmod 0755 "$new"
    if ! debootstrap --variant=minbase "${debootstrap_options[@]}" "$suite" "$new" "$mirror" >"$new.log" 2>&1; then
      mv "$new.log" "$cache/debootstrap.log"
      rm -rf "$new"
      echo "debian_root.sh: debootstrap failed; its log: $cache/debootstrap.log ($(tail -n 3 "$cache/debootstrap.log"))" >&2
      return 1
    fi
    printf '%s\n' "$sources" >"$new/etc/apt/sources.list"
    if [ -n "$apt_packages" ] && ! debian_root_apt_install "$new" "$apt_packages" >>"$new.log" 2>&1; then
      mv "$new.log" "$cache/debootstrap.log"
      rm -rf "$new"
      echo "debian_root.sh: apt-get install $apt_packages failed in the new root; its log: $cache/debootstrap.log" \
        "($(tail -n 3 "$cache/debootstrap.log"))" >&2
      return 1
    fi
    mv -T "$new" "$cache/root"
    mv "$new.log" "$cache/debootstrap.log"
    echo "$stamp" >"$cache/root.stamp"
  fi
  echo "$cache/root"
}
