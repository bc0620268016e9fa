#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The bash completion offers every option r2mel-cli's help lists, and the names it takes.
# Usage: completion_test.sh path/to/r2mel-cli path/to/r2mel-cli.bash-completion
set -euo pipefail
cli=$1
completion=$2
source "$completion"
complete_words() {
    COMP_WORDS=(r2mel-cli "$@")
    COMP_CWORD=$#
    COMPREPLY=()
    _r2mel_cli
    printf '%s\n' "${COMPREPLY[@]}"
}
status=0
offered=$(complete_words "")
for option in $("$cli" --help | grep -oE -- '--[a-z]+' | sort -u); do
    grep -qx -- "$option" <<<"$offered" || { echo "not completed: $option"; status=1; }
done
[ "$(complete_words --solve "" | tr '\n' ' ')" = "Re Rb Vce " ] || { echo "--solve names"; status=1; }
[ "$(complete_words --mounting "" | tr '\n' ' ')" = "svia flipchip " ] || { echo "mountings"; status=1; }
exit $status
