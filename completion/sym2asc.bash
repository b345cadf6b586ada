# bash completion for sym2asc
_sym2asc() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} lead=
  # "--format=VALUE" arrives as one word, or as "--format" "=" "VALUE"
  # where "=" breaks words (the default).
  if [[ $cur == --*=* ]]; then
    prev=${cur%%=*}
    lead=$prev=  # the word is replaced whole: its option stays in front
    cur=${cur#*=}
  elif [[ $prev == = ]] && ((COMP_CWORD >= 2)); then
    prev=${COMP_WORDS[COMP_CWORD-2]}
  elif [[ $cur == = && $prev == --* ]]; then
    cur=
  fi
  # The options of the sym2asc installed with this file, from its table:
  # a line each, --NAME, -LETTER, ARGUMENT, OFFERS and a summary between
  # tabs (split by hand: read would merge the empty fields).
  local line name letter argument offers words names=()
  while IFS= read -r line; do
    name=${line%%$'\t'*}; line=${line#*$'\t'}
    letter=${line%%$'\t'*}; line=${line#*$'\t'}
    argument=${line%%$'\t'*}; line=${line#*$'\t'}
    offers=${line%%$'\t'*}
    names+=("$name" ${letter:+"$letter"})
    [[ -n $argument && ($prev == "$name" || (-n $letter && $prev == "$letter")) ]] || continue
    # compgen prints one name a line: read whole lines, so that names with
    # blanks stay whole.
    case $offers in
      directories | files)
        compopt -o filenames 2>/dev/null
        [[ $offers == files ]] && words=-f || words=-d
        mapfile -t COMPREPLY < <(compgen -P "$lead" "$words" -- "$cur")
        ;;
      formats) mapfile -t COMPREPLY < <(compgen -P "$lead" -W "$(command sym2asc --list-formats 2>/dev/null)" -- "$cur") ;;
      *) mapfile -t COMPREPLY < <(compgen -P "$lead" -W "$offers" -- "$cur") ;;
    esac
    return
  done < <(command sym2asc --list-options 2>/dev/null)
  if [[ $cur == -?* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "${names[*]}" -- "$cur")
    return
  fi
  # Symbolics files, whatever the case of their extension, and directories
  # to go into.
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -X '!*.[sS][yY][mM]' -- "$cur"; compgen -d -- "$cur")
}
complete -F _sym2asc sym2asc
