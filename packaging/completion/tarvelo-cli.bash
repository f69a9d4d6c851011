# bash completion for tarvelo-cli

_tarvelo_cli_files() {
    # $1: extended pattern of the extensions taken, e.g. '@(bin|gen)'
    local IFS=$'\n' extglob_was=0
    shopt -q extglob && extglob_was=1
    shopt -s extglob
    COMPREPLY+=($(compgen -d -- "$cur"))
    COMPREPLY+=($(compgen -f -X "!*.$1" -- "$cur"))
    [ "$extglob_was" = 1 ] || shopt -u extglob
    compopt -o filenames 2>/dev/null
}

_tarvelo_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local commands='info checksum smd2bin gems multi engines verify rename check patch diff'
    local presets='Pellomar Very-Hi Little-Hi Default Little-Low Very-Low'
    COMPREPLY=()
    # "--preset=Very" arrives as three words: "--preset", "=", "Very".
    if [ "$cur" = "=" ]; then
        cur=
    elif [ "$prev" = "=" ] && [ "$COMP_CWORD" -ge 2 ]; then
        prev=${COMP_WORDS[COMP_CWORD-2]}
    fi

    if [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=($(compgen -W "$commands --help -h --version -V" -- "$cur"))
        return
    fi

    local command=${COMP_WORDS[1]} i options_ended=0
    for ((i = 2; i < COMP_CWORD; i++)); do
        [ "${COMP_WORDS[i]}" = "--" ] && options_ended=1
    done

    case $prev in
        --preset)
            [ "$command" = gems ] && COMPREPLY=($(compgen -W "$presets" -- "$cur"))
            return ;;
        --fm|--psg)
            return ;;
        --format)
            [ "$command" = diff ] && COMPREPLY=($(compgen -W "ips bps ups" -- "$cur"))
            return ;;
        -o|--output)
            case $command in
                multi|patch) _tarvelo_cli_files '@([bB][iI][nN]|[gG][eE][nN]|[sS][mM][dD]|[mM][dD])' ;;
                diff) _tarvelo_cli_files '@([iI][pP][sS]|[bB][pP][sS]|[uU][pP][sS])' ;;
            esac
            return ;;
        --dat)
            _tarvelo_cli_files '@([dD][aA][tT]|[xX][mM][lL])'
            return ;;
    esac

    local options
    case $command in
        info) options='--json -r --recursive --help -h' ;;
        checksum) options='--fix -f --force --json -r --recursive --help -h' ;;
        smd2bin) options='-f --force -r --recursive --help -h' ;;
        gems) options='--preset --fm --psg --no-checksum -v --verbose --help -h' ;;
        multi) options='-o --output --fix-crc -f --force --no-swap --help -h' ;;
        engines) options='--help -h' ;;
        verify) options='--dat -r --recursive --missing --json --help -h' ;;
        rename) options='--dat -r --recursive -n --dry-run --help -h' ;;
        check) options='--fix-rom-end --json -r --recursive --help -h' ;;
        patch) options='-o --output --fix-checksum --force -f --overwrite --dat --info --help -h' ;;
        diff) options='--format -o --output -f --overwrite --help -h' ;;
        *) return ;;
    esac
    if [ "$options_ended" = 0 ] && [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options --" -- "$cur"))
        return
    fi

    # Extensions in any case, as the program takes them.
    case $command in
        info|checksum|gems|multi|check) _tarvelo_cli_files '@([bB][iI][nN]|[gG][eE][nN]|[sS][mM][dD]|[mM][dD])' ;;
        smd2bin) _tarvelo_cli_files '@([sS][mM][dD]|[mM][dD])' ;;
        verify) _tarvelo_cli_files '@([bB][iI][nN]|[gG][eE][nN]|[sS][mM][dD]|[mM][dD]|[zZ][iI][pP]|7[zZ]|[gG][zZ])' ;;
        rename) _tarvelo_cli_files '@([bB][iI][nN]|[gG][eE][nN]|[sS][mM][dD]|[mM][dD])' ;;
        patch|diff) _tarvelo_cli_files '@([bB][iI][nN]|[gG][eE][nN]|[sS][mM][dD]|[mM][dD]|[zZ][iI][pP]|7[zZ]|[gG][zZ]|[iI][pP][sS]|[bB][pP][sS]|[uU][pP][sS])' ;;
    esac
}

complete -F _tarvelo_cli tarvelo-cli
