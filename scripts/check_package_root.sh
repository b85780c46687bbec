#!/usr/bin/env bash
# Installs the viewer's Debian package into a clean Debian 12 root and checks
# it there as the install test checks an install (tests/install):
#   sudo bash scripts/check_package_root.sh build/release/qixview_<v>_<arch>.deb [WORK]
# WORK (default /var/tmp/qix-cleanroot) keeps a minimal root made once with
# debootstrap (or mmdebstrap) from Debian's archive, WORK/base; each run
# copies it to WORK/root, installs the package there with
# `apt-get install ./qixview_...deb` (Debian's packages only, with their
# recommendations, as apt installs them), adds the checking tools (Xvfb,
# xdg-utils, desktop-file-utils, strace, xdotool, xprop), and runs check_installed.sh for
# /usr inside it: the menu entry, the slide types and their default
# application from the MIME and desktop databases that the package's
# triggers rebuilt, the registered thumbnailer, the viewer on the SVS and
# JPEG XR samples. The viewer's screen of the SVS sample is then compared
# with the release build's. Needs root (chroot, mounts) and the network;
# it is not part of CI. The sample files come from ../shared/testdata (or
# QIX_TESTDATA).
set -euo pipefail
[[ $# -ge 1 ]] || { echo "usage: check_package_root.sh PACKAGE.deb [WORK]" >&2; exit 2; }
[[ $(id -u) -eq 0 ]] || { echo "check_package_root.sh: run as root (chroot and mounts)" >&2; exit 2; }
deb=$(realpath "$1")
work=$(realpath -m "${2:-/var/tmp/qix-cleanroot}")
repo=$(cd "$(dirname "$0")/.." && pwd)
testdata=${QIX_TESTDATA:-$repo/../shared/testdata}
mirror=${QIX_DEBIAN_MIRROR:-http://deb.debian.org/debian}
base=$work/base root=$work/root

if [[ ! -x "$base/usr/bin/apt-get" ]]; then
  rm -rf "$base"
  if command -v mmdebstrap >/dev/null; then
    mmdebstrap --variant=minbase bookworm "$base" "$mirror"
  else
    command -v debootstrap >/dev/null || { echo "debootstrap is missing (scripts/setup.sh --package)" >&2; exit 1; }
    debootstrap --variant=minbase bookworm "$base" "$mirror"
  fi
fi

mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" 2>/dev/null || true; done
}
trap cleanup EXIT
mount_in() {  # mount_in TARGET mount-arguments...
  local target=$1
  shift
  mkdir -p "$target"
  mount "$@" "$target"
  mounted+=("$target")
}

rm -rf "$root"
cp -a "$base" "$root"
mount_in "$root/proc" -t proc proc
mount_in "$root/sys" -t sysfs sysfs
mount_in "$root/dev" --bind /dev
mount_in "$root/dev/pts" --bind /dev/pts
cp /etc/resolv.conf "$root/etc/resolv.conf"

check=$root/check
mkdir -p "$check/samples" "$check/work" "$check/home"
cp "$deb" "$check/"
cp "$repo/tests/install/check_installed.sh" "$repo/tests/common/xvfb_run.sh" "$check/"
cp "$testdata/svs/CMU-1-Small-Region.svs" "$testdata/czi/aicspylibczi/RGB-8bit.czi" \
   "$testdata/vsi/vsi-ets-test-jpg2k.vsi" "$testdata/dicom/highdicom/sm_image.dcm" \
   "$testdata/jp2/conformance/file1.jp2" "$testdata/jxr/glencoe/blue.jxr" "$check/samples/"
cp "$testdata/czi/aicspylibczi/RGB-8bit.czi" "$check/samples/czi-by-content"
chmod -R u+w "$check/samples"

in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/check/home LANG=C.UTF-8 \
  DEBIAN_FRONTEND=noninteractive "$@"; }

echo "== apt-get install ./$(basename "$deb") in a clean bookworm root"
in_root apt-get update -qq
in_root sh -c "cd /check && apt-get install -y ./$(basename "$deb")" >"$work/apt-install.log" 2>&1 ||
  { tail -30 "$work/apt-install.log"; exit 1; }
grep -E "^(The following NEW|[0-9]+ upgraded)" "$work/apt-install.log" || true
grep -E "^Processing triggers" "$work/apt-install.log" || true
echo "== the checking tools"
in_root apt-get install -y -qq --no-install-recommends xvfb xauth desktop-file-utils xdg-utils \
  libfile-mimeinfo-perl strace xdotool x11-utils >"$work/apt-tools.log" 2>&1 || { tail -30 "$work/apt-tools.log"; exit 1; }
in_root grep -q '\*\.svs' /usr/share/mime/globs2 || { echo "FAIL: the MIME database lacks the slide types"; exit 1; }
in_root grep -q 'image/x-qix-svs=com.veltrane.QIXView2.desktop' /usr/share/applications/mimeinfo.cache ||
  { echo "FAIL: the desktop database lacks the viewer"; exit 1; }

echo "== check_installed.sh /usr"
status=0
in_root env LIBGL_ALWAYS_SOFTWARE=1 QIX_FORBIDDEN_PATHS="$repo" \
  bash /check/xvfb_run.sh "-screen 0 1920x1080x24" bash /check/check_installed.sh /usr /check/samples /check/work ||
  status=1

# The release build's viewer on the same slide, here: the same screen.
built=$repo/build/release/bin/QIXView2
if [[ -x "$built" && -s "$check/work/installed.png" ]]; then
  here=$(mktemp -d)
  mkdir -p "$here/config" "$here/runtime"
  chmod 700 "$here/runtime"
  LIBGL_ALWAYS_SOFTWARE=1 QIX_CONFIG_DIR="$here/config" XDG_RUNTIME_DIR="$here/runtime" QIX_LOG_DIR="$here/logs" \
    bash "$repo/tests/common/xvfb_run.sh" "-screen 0 1920x1080x24" \
    "$built" "$check/samples/CMU-1-Small-Region.svs" -exportscreen "$here/built.png" -exit || status=1
  /usr/bin/python3 "$repo/tests/install/compare_screens.py" "$check/work/installed.png" "$here/built.png" 1 || status=1
  rm -rf "$here"
fi
((status == 0)) && echo "== the package works in a clean root"
exit $status
