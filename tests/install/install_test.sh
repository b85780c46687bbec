#!/usr/bin/env bash
# The viewer's install, checked in a fresh prefix from the binaries of the
# build tree (nothing is built again):
#   install_test.sh BUILD_DIR SOURCE_DIR WORK_DIR TESTDATA_DIR
# installs the components "viewer" and "shellex" into WORK_DIR/prefix, then
# points the desktop's data folders into the prefix and runs
# check_installed.sh there (the entry, the file types and their default
# application, the thumbnailer, the installed viewer under strace: nothing
# of the build or source tree used), checks that the installed types agree
# with those of the thumbnail extension's per-user registration, and
# compares the installed viewer's exported screen with the build tree's. Exit 77 (skipped) without the
# sample files or the desktop tools.
set -euo pipefail
build=$1 source=$2 work=$3 testdata=$4
here=$(cd "$(dirname "$0")" && pwd)
for tool in desktop-file-validate xdg-mime mimetype update-mime-database update-desktop-database; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup.sh --oracle)"; exit 77; }
done
[[ -n "${DISPLAY:-}" ]] || { echo "no display"; exit 77; }

rm -rf "$work"
mkdir -p "$work/home" "$work/config"
bash "$here/check_installed.sh" --copy-samples "$testdata" "$work/samples" || exit $?

prefix=$work/prefix
for component in viewer shellex; do
  cmake --install "$build" --component "$component" --prefix "$prefix" >"$work/install-$component.log" 2>&1 ||
    { cat "$work/install-$component.log"; exit 1; }
done
# The install itself made the prefix's MIME and desktop databases.
for made in mime/mime.cache mime/globs2 applications/mimeinfo.cache; do
  [[ -s "$prefix/share/$made" ]] || { echo "FAIL: the install did not make share/$made"; exit 1; }
done

# The desktop of this run: its data folders the prefix's (with the
# system's, for the types the database has), no user or system defaults.
unset XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/config
export XDG_DATA_HOME=$prefix/share XDG_DATA_DIRS=$prefix/share:/usr/share
# The entry starts the program by name: a prefix off PATH adds its bin.
export PATH=$prefix/bin:$PATH
status=0
QIX_FORBIDDEN_PATHS="$(cd "$build" && pwd -P):$(cd "$source" && pwd -P)" \
  bash "$here/check_installed.sh" "$prefix" "$work/samples" "$work" || status=1

# The per-user registration of the thumbnail extension (into a data folder
# of its own) writes the same types and the same thumbnailer types.
registered=$work/registered
mkdir -p "$registered"
XDG_DATA_HOME=$registered "$prefix/lib/qix/qixshellex-thumbnailer" --register >"$work/register.log" 2>&1 ||
  { echo "FAIL: qixshellex-thumbnailer --register"; cat "$work/register.log"; status=1; }
/usr/bin/python3 "$here/compare_mime_packages.py" "$registered/mime/packages/qixview2.xml" \
  "$prefix/share/mime/packages/com.veltrane.QIXView2.xml" || status=1
if [[ "$(grep '^MimeType=' "$registered/thumbnailers/qixview2.thumbnailer")" != \
      "$(grep '^MimeType=' "$prefix/share/thumbnailers/com.veltrane.QIXView2.thumbnailer")" ]]; then
  echo "FAIL: the installed thumbnailer entry's types differ from the per-user registration's"
  status=1
fi

# The build tree's viewer on the same slide: the same screen.
mkdir -p "$work/built/config" "$work/built/runtime"
chmod 700 "$work/built/runtime"
QIX_CONFIG_DIR="$work/built/config" XDG_RUNTIME_DIR="$work/built/runtime" QIX_LOG_DIR="$work/built/logs" \
  timeout 240 "$build/bin/QIXView2" "$work/samples/CMU-1-Small-Region.svs" -exportscreen "$work/built.png" -exit ||
  { echo "FAIL: the build tree's viewer ended with $?"; exit 1; }
if [[ -s "$work/installed.png" ]]; then
  /usr/bin/python3 "$here/compare_screens.py" "$work/installed.png" "$work/built.png" 1 || status=1
fi
exit $status
