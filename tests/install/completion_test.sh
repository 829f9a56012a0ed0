#!/usr/bin/env bash
# The bash completion of the keywords: what it offers as words are typed, and that its keywords
# are the program's: every one of them accepted by the program, every one on the usage screen and
# in the manual page offered, nothing offered that the manual page leaves out.
#
#   tests/install/completion_test.sh PROGRAM
set -uo pipefail
program=$(realpath "$1")
cd "$(dirname "$0")/../.." || exit 1
source data/vornn64.bash-completion
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Completes the last of the words typed after the command name NAME.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  _vornn64 2>/dev/null
  echo "${COMPREPLY[*]}"
}

# name | words typed (the last is being completed) | reply
while IFS='|' read -r name typed expected; do
  # shellcheck disable=SC2086
  reply=$(complete_words $name $typed)
  [ "$reply" = "$expected" ] || fail "$name $typed: got '$reply', want '$expected'"
done <<'CASES'
vornn64|ren|rename
VornN64|ren|rename
vornn64|REN|rename
vornn64|scann|scannew scannewd
vornn64|changesn|changesnew changesnew-
vornn64|changes dirs cha|changes- changesnew changesnew-
vornn64|list aud|audit audit2 audit3 audit4
vornn64|x|
CASES
reply=$(complete_words vornn64 rename "")
case " $reply " in
  *" rename "*) fail "a keyword already given is offered again: $reply" ;;
esac
[ "$(complete -p vornn64 VornN64 2>&1)" = $'complete -F _vornn64 vornn64\ncomplete -F _vornn64 VornN64' ] ||
  fail "not registered for both names"

mapfile -t offered < <(compgen -W "$(complete_words vornn64 "")")

# Each offered word (sep with a separator after it), given with two main modes, must get the
# usage screen's conflict message and not the program's rejection.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for word in "${offered[@]}"; do
  [ "$word" = sep ] && word=sep_
  out=$(cd "$work" && "$program" list scan "$word" </dev/null 2>&1)
  [[ $out == *"not a valid command"* ]] && fail "the program rejects the offered '$word'"
done
[ -z "$(ls -A "$work")" ] || fail "the checks ran the program: $(ls -A "$work")"

# The usage screen's keywords: the lines "word       = what it does".
mapfile -t usage < <(cd "$work" && "$program" </dev/null 2>&1 |
                     sed -n -e '/Hit ENTER/q' -e 's/^\([a-zA-Z0-9-]*\) *= .*/\1/p' |
                     sed 's/^sepX$/sep/')
[ "${#usage[@]}" -gt 0 ] || fail "no keyword read from the usage screen"
for word in "${usage[@]}"; do
  [[ " ${offered[*]} " == *" ${word,,} "* ]] || fail "usage screen's '$word' is not offered"
done

# The manual page's keywords: the tags of its KEYWORDS section.
mapfile -t manual < <(sed -n '/^\.SH KEYWORDS/,/^\.SH /{/^\.TP/{n;p}}' docs/vornn64.1 |
                      sed -e 's/^\.BR* //' -e 's/\\fIX\\fP//' -e 's/\\-/-/g' -e 's/", "/ /g' |
                      tr -s ' ' '\n' | sort)
[ "$(printf '%s\n' "${offered[@]}" | sort)" = "$(printf '%s\n' "${manual[@]}")" ] ||
  fail "offered and manual page differ:" \
    "$(diff <(printf '%s\n' "${offered[@]}" | sort) <(printf '%s\n' "${manual[@]}") | grep '^[<>]')"

[ "$failures" -eq 0 ] && echo "bash completion: all checks passed"
exit $((failures > 0))
