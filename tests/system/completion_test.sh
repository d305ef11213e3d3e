#!/usr/bin/env bash
# The bash completion of varnholt-report as bash-completion loads it: found
# by the command's name in a completions folder, it completes the first
# argument with the options that begin with what is typed, and nothing
# after an option, which stands alone.
#   completion_test.sh COMPLETION_FILE
# Exit code 77 (skipped) where bash-completion is not installed.
set -euo pipefail
file=$1
loader=/usr/share/bash-completion/bash_completion
if [ ! -f "$loader" ]; then
  echo "SKIPPED: bash-completion is not installed (bash scripts/install-deps.sh test installs it)"
  exit 77
fi
user_dir=$(mktemp -d)
trap 'rm -rf "$user_dir"' EXIT
mkdir "$user_dir/completions"
cp "$file" "$user_dir/completions/varnholt-report"

# Each case: the command line typed so far, then the words offered for its
# last word, sorted.
BASH_COMPLETION_USER_DIR=$user_dir bash --norc --noprofile -s "$loader" <<'CASES'
set -u
. "$1"
failed=0
complete -p varnholt-report >/dev/null 2>&1 && { echo "FAILED: a completion before any was loaded"; exit 1; }
__load_completion varnholt-report || { echo "FAILED: bash-completion found no completion for varnholt-report"; exit 1; }
said=$(complete -p varnholt-report)
[ "$said" = "complete -F _varnholt_report varnholt-report" ] || { echo "FAILED: complete -p varnholt-report: $said"; failed=1; }
offered() {  # the command line; prints the words offered for its last word
  local line=$1
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$line COMP_POINT=${#line}
  _varnholt_report varnholt-report "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -s -d ' '
}
while IFS='|' read -r line expected; do
  said=$(offered "$line")
  if [ "$said" = "$expected" ]; then
    echo "'$line': $said"
  else
    echo "FAILED: '$line' offers '$said', expected '$expected'"
    failed=1
  fi
done <<'TABLE'
varnholt-report |--explain --help --json --version
varnholt-report --j|--json
varnholt-report --|--explain --help --json --version
varnholt-report --e|--explain
varnholt-report --v|--version
varnholt-report -x|
varnholt-report --json |
varnholt-report --help --|
TABLE
exit $failed
CASES
