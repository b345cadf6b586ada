# bash completion for sym2asc
_sym2asc() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  case $prev in
    -o|--output-dir)
      COMPREPLY=($(compgen -d -- "$cur"))
      return
      ;;
    -t|--format)
      COMPREPLY=($(compgen -W "asc obj ply ply-ascii stl gltf glb" -- "$cur"))
      return
      ;;
    -s|--single)
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "--format --single --output-dir --force --quiet --exact-numbers --help --version -t -s -o -f -q -h -V -" -- "$cur"))
    return
  fi
  COMPREPLY=($(compgen -f -X '!*.sym' -- "$cur") $(compgen -d -- "$cur"))
}
complete -o filenames -F _sym2asc sym2asc
