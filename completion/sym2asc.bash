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
  # compgen prints one name a line: read whole lines, so that names with
  # blanks stay whole.
  case $prev in
    -t|--format)
      # The formats of the sym2asc installed with this file, from its table.
      mapfile -t COMPREPLY < <(compgen -P "$lead" -W "$(command sym2asc --list-formats 2>/dev/null)" -- "$cur")
      return
      ;;
    -o|--output-dir|--catalog)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -P "$lead" -d -- "$cur")
      return
      ;;
    -j|--jobs)
      mapfile -t COMPREPLY < <(compgen -P "$lead" -W "1 2 4 8" -- "$cur")
      return
      ;;
    --size)
      mapfile -t COMPREPLY < <(compgen -P "$lead" -W "128 256 512 1024 2048" -- "$cur")
      return
      ;;
    --up)
      mapfile -t COMPREPLY < <(compgen -P "$lead" -W "x y z" -- "$cur")
      return
      ;;
    --view)
      mapfile -t COMPREPLY < <(compgen -P "$lead" -W "-45,35.26 45,35.26 135,35.26 -135,35.26 0,90" -- "$cur")
      return
      ;;
    -s|--single|--log)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -P "$lead" -f -- "$cur")
      return
      ;;
  esac
  if [[ $cur == -?* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "--format --single --output-dir --by-file --force --no-clobber --keep-partial
      --quiet --quiet-renames --log --up --view --info --json --catalog --size --jobs --exact-numbers --list-formats --help --version -t -s -o -j -f -n -q -i -h -V" -- "$cur")
    return
  fi
  # Symbolics files, whatever the case of their extension, and directories
  # to go into.
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -X '!*.[sS][yY][mM]' -- "$cur"; compgen -d -- "$cur")
}
complete -F _sym2asc sym2asc
