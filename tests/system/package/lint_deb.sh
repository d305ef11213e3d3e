#!/usr/bin/env bash
# The Debian package as Debian's tools see it: lintian, the AppStream
# metadata (appstreamcli) and the desktop entry (desktop-file-validate)
# without a complaint, and one version throughout: the package's file name
# and control data, its AppStream release and varnholt-report --version.
#   lint_deb.sh PACKAGE_DIR VERSION
# Exit code 77 (skipped) when one of the tools is not installed.
set -euo pipefail
deb_dir=$1
version=$2

for tool in lintian appstreamcli desktop-file-validate dpkg-deb; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (bash scripts/install-deps.sh installs it)"
    exit 77
  fi
done
deb=$deb_dir/varnholt_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "FAILED: no $deb" >&2; ls -l "$deb_dir" >&2; exit 1; }

failed=0
complain() {
  echo "FAILED: $*" >&2
  failed=1
}

# Not even an informational tag: the hardening tags are of that kind.
lintian --info --fail-on error,warning,info "$deb" || complain "lintian reports errors, warnings or informational tags"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"

metainfo=("$unpacked"/usr/share/metainfo/*.metainfo.xml)
[ ${#metainfo[@]} -eq 1 ] && [ -f "${metainfo[0]}" ] || complain "expected one AppStream file, found: ${metainfo[*]}"
if ! said=$(appstreamcli validate --no-net "${metainfo[0]}" 2>&1) || grep -qE '^[EWI]:' <<<"$said"; then
  complain "appstreamcli validate --no-net: $said"
fi
grep -q "<release version=\"$version\" " "${metainfo[0]}" || complain "no AppStream release entry for $version"

said=$(desktop-file-validate "$unpacked/usr/share/applications/varnholt.desktop" 2>&1) ||
  complain "desktop-file-validate rejects the desktop entry"
[ -z "$said" ] || complain "desktop-file-validate: $said"

[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || complain "package version $(dpkg-deb -f "$deb" Version)"
said=$("$unpacked/usr/bin/varnholt-report" --version)
[ "$said" = "varnholt-report $version" ] || complain "varnholt-report --version says: $said"

[ $failed -eq 0 ] && echo "lintian, appstreamcli and desktop-file-validate: clean; version $version throughout"
exit $failed
