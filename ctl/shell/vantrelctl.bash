# bash completion for vantrelctl: commands, options, forward IDs and local ports, device serials.
# The IDs, ports and serials come from `vantrelctl __complete forwards|devices`, which reads local files only.

_vantrelctl_candidates()
{
    # The values of "VALUE<TAB>DESCRIPTION" lines.
    "$1" __complete "$2" 2>/dev/null | cut -f1
}

_vantrelctl()
{
    local cur prev words cword
    if declare -F _init_completion >/dev/null; then
        _init_completion -n = || return
    else
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD - 1]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    fi
    local program=${words[0]}

    case $prev in
        --device)
            mapfile -t COMPREPLY < <(compgen -W "$(_vantrelctl_candidates "$program" devices)" -- "$cur")
            return ;;
        --remote | --local)
            return ;;
        --color)
            mapfile -t COMPREPLY < <(compgen -W "auto always never" -- "$cur")
            return ;;
    esac
    if [[ $cur == --color=* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "auto always never" -- "${cur#--color=}")
        return
    fi

    # The command's words so far, options and their values left out.
    local command=() i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --device | --remote | --local | --color) ((i++)) ;;
            -*) ;;
            *) command+=("${words[i]}") ;;
        esac
    done

    local options="--help --version --json --verbose --color="
    local candidates
    case "${command[*]}" in
        "") candidates="status watch login logout devices forward export import" ;;
        forward) candidates="list add rm" ;;
        "forward add") options+=" --device --remote --local --unrestricted" ;;
        "forward rm") candidates=$(_vantrelctl_candidates "$program" forwards) ;;
        export | import)
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            compopt -o filenames 2>/dev/null
            return ;;
    esac
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        [[ ${COMPREPLY[*]} == *= ]] && compopt -o nospace 2>/dev/null
    else
        mapfile -t COMPREPLY < <(compgen -W "$candidates" -- "$cur")
    fi
}

complete -F _vantrelctl vantrelctl
