# The Wine stages' shared steps, sourced by scripts/check-windows-wine and
# scripts/check-obs-windows (which define `bounded` and `die` before they
# call them):
#
#   wine_windows_pieces BUILD PIECE...
#       every PIECE (a path under BUILD, the Windows build) there:
#       scripts/build-windows builds BUILD once when any is missing, its
#       output in BUILD/build-windows.log.
#   wine_make_prefix PREFIX LOG-FOLDER GRAPHICS
#       a throwaway prefix, made anew (wineboot --init with mscoree and
#       mshtml disabled, so no add-on installer starts), the Windows face
#       names of the graphics layer's font table (platform/gdiplus/fonts/
#       font-names.tsv: "name<TAB>family" lines, with a third field naming
#       the family to use under Wine where it differs) mapped to those
#       families through HKCU\Software\Wine\Fonts\Replacements, and with
#       GRAPHICS "null" Wine's null graphics driver (no X server); any other
#       value keeps its X11 driver. Prints the number of names mapped.
#   wine_make_locale LOCALE-FOLDER LOG-FOLDER
#       zh_CN.UTF-8 made with localedef into a folder of its own (the
#       system is not changed), for LOCPATH, so Wine's ANSI code page is 936.
#   wine_stop PREFIX
#       ends that prefix's wineserver (and so its processes), if it has one.

wine_windows_pieces() {
  _build=$1
  shift
  for _piece in "$@"; do
    [ -f "$_build/$_piece" ] && continue
    mkdir -p "$_build"
    MIRAVO_WINDOWS_BUILD="$_build" "$root/scripts/build-windows" >"$_build/build-windows.log" 2>&1 ||
      die "building the Windows pieces in $_build failed (see $_build/build-windows.log)"
    break
  done
  for _piece in "$@"; do
    [ -f "$_build/$_piece" ] || die "$_build/$_piece is missing after scripts/build-windows"
  done
}

wine_stop() {
  if [ -d "$1" ]; then
    WINEPREFIX="$1" wineserver -k 2>/dev/null || true
  fi
}

wine_make_prefix() {
  _prefix=$1
  _log=$2
  wine_stop "$_prefix"
  rm -rf "$_prefix"
  WINEPREFIX="$_prefix" WINEDLLOVERRIDES="mscoree=;mshtml=" bounded wine wineboot --init \
    >"$_log/wineboot.log" 2>&1 || die "wineboot --init failed (see $_log/wineboot.log)"
  _fonts="$root/platform/gdiplus/fonts/font-names.tsv"
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    if [ "$3" = null ]; then
      printf '[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]\r\n"Graphics"="null"\r\n\r\n'
    fi
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
    grep -v '^#' "$_fonts" |
      awk -F '\t' 'NF >= 2 && $1 != "" && $2 != "" { print $1 "\t" ($3 != "" ? $3 : $2) }' |
      sed 's/\\/\\\\/g; s/"/\\"/g' | awk -F '\t' '{ printf "\"%s\"=\"%s\"\r\n", $1, $2 }'
    printf '\r\n'
  } >"$_log/settings.utf8.reg"
  _mapped=$(grep -c '^"' "$_log/settings.utf8.reg" || true)
  [ "$_mapped" -gt 1 ] || die "no face names found in $_fonts"
  { printf '\377\376'; iconv -f UTF-8 -t UTF-16LE "$_log/settings.utf8.reg"; } >"$_log/settings.reg"
  WINEPREFIX="$_prefix" bounded wine regedit /S "$(WINEPREFIX="$_prefix" winepath -w "$_log/settings.reg")" \
    >/dev/null 2>&1 || die "importing $_log/settings.reg failed"
  # The registry is written when the wineserver goes.
  wine_stop "$_prefix"
  echo "$_mapped"
}

wine_make_locale() {
  if [ ! -f "$1/zh_CN.UTF-8/LC_CTYPE" ]; then
    mkdir -p "$1"
    localedef -i zh_CN -f UTF-8 "$1/zh_CN.UTF-8" >"$2/localedef.log" 2>&1 ||
      die "localedef could not make zh_CN.UTF-8 (see $2/localedef.log)"
  fi
}
