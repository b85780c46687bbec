#!/usr/bin/env bash
# Checks an installed viewer the way the desktop meets it:
#   check_installed.sh PREFIX SAMPLES WORK
#   check_installed.sh --copy-samples TESTDATA SAMPLES
# The second form fills the folder SAMPLES with the copies of sample slides
# that samples.txt (beside this script) lists. PREFIX is the install's
# prefix (/usr for the package), WORK a folder for the results. The caller
# sets the XDG folders (the desktop's MIME and application databases) and a
# display. It checks
#   - the desktop entry with desktop-file-validate;
#   - for each sample, the type that xdg-mime and gio answer and that the
#     viewer's entry is that type's default application;
#   - for every extension of the format registry, the type of a small
#     stand-in file of that name (its first bytes those of the format);
#   - the thumbnailer entry: its program, run as a file manager runs it,
#     writes a PNG thumbnail of the SVS and of the DICOM sample;
#   - the installed QIXView2, started from WORK, opens the SVS sample and
#     exports its screen to WORK/installed.png (compared by the caller),
#     then the JPEG XR sample (WORK/jxr.png); its window's X11 class is the
#     entry's StartupWMClass, it carries the installed icon (_NET_WM_ICON)
#     and `pgrep -x QIXView2` finds it; a second start ends it;
#   - `xdg-open` of the SCN copy starts the viewer (ended by a second start).
# With QIX_FORBIDDEN_PATHS (folders separated by ":") and a working strace,
# the viewer runs under strace: any file it opens or runs under those
# folders fails the check, and so does a resource or the JPEG XR decoder
# not taken from the prefix.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [[ "${1:-}" == --copy-samples ]]; then
  testdata=$2 samples=$3
  mkdir -p "$samples"
  while read -r from name type; do
    [[ -n "$from" && "$from" != \#* ]] || continue
    if [[ "$from" == make_scn.py ]]; then
      /usr/bin/python3 "$here/make_scn.py" "$samples/$name"
      continue
    fi
    [[ -e "$testdata/$from" ]] || { echo "sample file absent: $testdata/$from"; exit 77; }
    cp "$testdata/$from" "$samples/$name"
    chmod u+w "$samples/$name"
  done <"$here/samples.txt"
  exit 0
fi
prefix=$1 samples=$2 work=$3
mkdir -p "$work"
entry_id=com.veltrane.QIXView2
entry=$prefix/share/applications/$entry_id.desktop
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
grep -qx 'Exec=QIXView2 %F' "$entry" || fail "the entry's Exec line"

have_gio=0
command -v gio >/dev/null && have_gio=1
# type_of FILE EXPECTED: the types that xdg-mime (and gio) give FILE.
type_of() {
  local got gio_got=""
  got=$(xdg-mime query filetype "$1") || got="(failed)"
  [[ "$got" == "$2" ]] || fail "xdg-mime query filetype $(basename "$1"): $got, expected $2"
  if ((have_gio)); then
    gio_got=$(gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p') || gio_got="(failed)"
    [[ "$gio_got" == "$2" ]] || fail "gio info $(basename "$1"): $gio_got, expected $2"
  fi
}
while read -r from name type; do
  [[ -n "$from" && "$from" != \#* ]] || continue
  type_of "$samples/$name" "$type"
  default=$(xdg-mime query default "$type") || default="(failed)"
  [[ "$default" == "$entry_id.desktop" ]] || fail "xdg-mime query default $type: $default"
  echo "$name: $type, opened by $default"
done <"$here/samples.txt"

# Every extension of the format registry, as a small file of that name
# whose first bytes are the format's (a text line, a signature, a TIFF or
# BigTIFF header), typed as the desktop types it; where the viewer opens
# it, the viewer is the type's default application (the everyday pictures
# are left to picture viewers).
standins=$work/standins
rm -rf "$standins" && mkdir -p "$standins"
standin() {  # standin FILE KIND
  case "$2" in
    tiff) printf 'II*\0\10\0\0\0' ;;
    scn) printf 'II*\0\10\0\0\0<scn xmlns="http://www.leica-microsystems.com/scn/2010/10/01">' ;;
    bigtiff) printf 'II+\0\10\0\0\0\20\0\0\0\0\0\0\0' ;;
    text) printf 'QIX stand-in\n' ;;
    vms) printf '[Virtual Microscope Specimen]\n' ;;
    vmu) printf '[Uncompressed Virtual Microscope Specimen]\n' ;;
    czi) printf 'ZISRAWFILE\0\0\0\0\0\0' ;;
    dicom) head -c 128 /dev/zero; printf 'DICM' ;;
    bmp) printf 'BM\0\0\0\0\0\0\0\0' ;;
    jpeg) printf '\377\330\377\340\0\20JFIF\0' ;;
    png) printf '\211PNG\r\n\032\n' ;;
    jp2) printf '\0\0\0\14jP  \r\n\207\n' ;;
    j2k) printf '\377O\377Q\0' ;;
    jxr) printf 'II\274\1\10\0\0\0' ;;
    binary) printf '\1\2\3\4\5\6\7\10' ;;
  esac >"$1"
}
count=0
while read -r extension kind type opened; do
  [[ -n "$extension" && "$extension" != \#* ]] || continue
  standin "$standins/standin.$extension" "$kind"
  type_of "$standins/standin.$extension" "$type"
  if [[ "$opened" == viewer ]]; then
    default=$(xdg-mime query default "$type") || default="(failed)"
    [[ "$default" == "$entry_id.desktop" ]] || fail "xdg-mime query default $type (.$extension): $default"
  fi
  count=$((count + 1))
done <"$here/registry_types.txt"
echo "typed the stand-ins of $count registry extensions"

# The thumbnailer as a file manager runs it: the entry's Exec line with
# %s, %i and %o filled in (the path is a plain word here).
thumbnailer=$prefix/share/thumbnailers/$entry_id.thumbnailer
exec_line=$(sed -n 's/^Exec=//p' "$thumbnailer")
grep -q '^MimeType=.*image/x-qix-svs;' "$thumbnailer" || fail "the thumbnailer entry lacks image/x-qix-svs"
read -r -a command <<<"$exec_line"
[[ "${command[0]}" == "$prefix/lib/qix/qixshellex-thumbnailer" ]] || fail "the thumbnailer entry names ${command[0]}"
for sample in CMU-1-Small-Region.svs jpeg.dcm; do
  run=("${command[@]}")
  for i in "${!run[@]}"; do
    case "${run[$i]}" in
      %s) run[i]=128 ;;
      %i) run[i]=$samples/$sample ;;
      %o) run[i]=$work/thumbnail-$sample.png ;;
    esac
  done
  rm -f "$work/thumbnail-$sample.png"
  "${run[@]}" || fail "the thumbnailer ended with $? on $sample"
  if [[ "$(head -c 8 "$work/thumbnail-$sample.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" != 89504e470d0a1a0a ]]; then
    fail "the thumbnailer wrote no PNG of $sample"
  fi
done

# The installed viewer, started from another folder, in a settings and
# runtime folder of its own.
mkdir -p "$work/viewer/config" "$work/viewer/runtime"
chmod 700 "$work/viewer/runtime"
# It stays open after its exports, until a second start hands it "-exit",
# so that its window can be looked at meanwhile.
viewer=("$prefix/bin/QIXView2" "$samples/CMU-1-Small-Region.svs" -exportscreen "$work/installed.png"
        -open "$samples/blue.jxr" -exportscreen "$work/jxr.png")
trace=()
if [[ -n "${QIX_FORBIDDEN_PATHS:-}" ]] && strace -f -o /dev/null true 2>/dev/null; then
  trace=(strace -f -qq -s 4096 -e trace=%file,execve -o "$work/viewer/trace.log")
fi
rm -f "$work/installed.png" "$work/jxr.png"
export QIX_CONFIG_DIR="$work/viewer/config" XDG_RUNTIME_DIR="$work/viewer/runtime" QIX_LOG_DIR="$work/viewer/logs"
(cd "$work" && exec timeout 240 "${trace[@]}" "${viewer[@]}") &
running=$!
# The window's X11 class is the entry's StartupWMClass (the desktop ties
# the window to the entry by it).
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
# Its exports done, it waits with its window open.
for ((tries = 0; tries < 1200; tries++)); do
  kill -0 "$running" 2>/dev/null || break
  [[ -s "$work/jxr.png" ]] && break
  sleep 0.1
done
window=$(xdotool search --class "^$wm_class\$" 2>/dev/null | head -1) || true
if [[ -n "$window" ]]; then
  xprop -id "$window" WM_CLASS | grep -qF "= \"$wm_class\", \"$wm_class\"" ||
    fail "the viewer's window: $(xprop -id "$window" WM_CLASS), the entry's StartupWMClass $wm_class"
  # The window carries the program's icon from the installed icon set.
  icon=$(xprop -id "$window" _NET_WM_ICON 2>&1 | head -c 200 || true)
  [[ "$icon" == *"Icon (64 x 64)"* || "$icon" == *"= 64, 64,"* ]] ||
    fail "the viewer's window has no 64 x 64 icon: ${icon:0:100}"
else
  fail "no window of the X11 class $wm_class"
fi
# The process keeps the program's name.
pgrep -x QIXView2 >/dev/null || fail "pgrep -x QIXView2 finds no running viewer"
(cd "$work" && timeout 120 "$prefix/bin/QIXView2" -exit) || fail "the second start ended with $?"
wait "$running" || fail "the installed viewer ended with $?"
[[ -s "$work/installed.png" ]] || fail "the installed viewer exported no screen"
[[ -s "$work/jxr.png" ]] || fail "the installed viewer exported no screen of the JPEG XR sample"
if ((${#trace[@]})); then
  # The paths of the calls that succeeded (a failed look-up is fine),
  # outside WORK and its parent folders (WORK may lie in a forbidden folder).
  own=$(cd "$work" && pwd -P)
  grep -v ' = -1 ' "$work/viewer/trace.log" | grep -o '"/[^"]*"' | tr -d '"' | sort -u >"$work/viewer/used.log"
  awk -v own="$own/" -v work="$work/" \
      'index($0 "/", own) != 1 && index($0 "/", work) != 1 && index(own, $0 "/") != 1 && index(work, $0 "/") != 1' \
      "$work/viewer/used.log" >"$work/viewer/paths.log"
  IFS=: read -r -a forbidden <<<"$QIX_FORBIDDEN_PATHS"
  for folder in "${forbidden[@]}"; do
    if grep -F "$folder/" "$work/viewer/paths.log" >"$work/viewer/forbidden.log"; then
      fail "the installed viewer used files under $folder:"
      head -5 "$work/viewer/forbidden.log" >&2
    fi
  done
  # What the build tree has beside the program comes from the prefix.
  for used in share/qix/gui/annotations-lo.tga share/qix/gui/menu.rml share/qix/annotations/builtin-pin.ano \
              share/qix/languages share/qix/shaders libexec/qix/qixjxrdecode; do
    awk -v p="$prefix/$used" 'index($0, p) == 1 { found = 1 } END { exit !found }' "$work/viewer/used.log" ||
      fail "the installed viewer did not use $prefix/$used"
  done
  ((failures)) || echo "traced the viewer: it used nothing under $QIX_FORBIDDEN_PATHS"
fi

# A slide opened from the desktop: xdg-open of the SCN sample starts the
# viewer through the entry (the entry's Exec names the program, found on
# PATH), which a second start then ends.
if command -v xdg-open >/dev/null; then
  rm -rf "$work/viewer/runtime" && mkdir -p "$work/viewer/runtime" && chmod 700 "$work/viewer/runtime"
  # Started, it has its window and takes a second start's command line
  # once its main loop runs (the log says so).
  log=$work/viewer/logs/QIXView2.log
  loops=$(grep -c 'Entering main message loop' "$log" 2>/dev/null || true)
  (cd "$work" && exec timeout 240 xdg-open "$samples/leica.scn") >"$work/xdg-open.log" 2>&1 &
  opener=$!
  started=0
  for ((tries = 0; tries < 1200; tries++)); do
    if (($(grep -c 'Entering main message loop' "$log" 2>/dev/null || true) > ${loops:-0})) &&
       pgrep -x QIXView2 >/dev/null && xdotool search --class "^$wm_class\$" >/dev/null 2>&1; then
      started=1
      break
    fi
    kill -0 "$opener" 2>/dev/null || break
    sleep 0.1
  done
  if ((started)); then
    (cd "$work" && timeout 120 "$prefix/bin/QIXView2" -exit) || fail "the second start after xdg-open ended with $?"
    wait "$opener" || fail "xdg-open of leica.scn ended with $?"
    echo "xdg-open leica.scn started the viewer"
  else
    wait "$opener" || true
    fail "xdg-open of leica.scn did not start the viewer: $(tail -3 "$work/xdg-open.log")"
  fi
fi

exit $((failures > 0))
