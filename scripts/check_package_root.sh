#!/usr/bin/env bash
# Checks the viewer's Debian package, and the README's commands, in a clean
# Debian 12 root:
#   sudo bash scripts/check_package_root.sh build/release/qixview_<v>_<arch>.deb [WORK]
#   sudo bash scripts/check_package_root.sh --fresh [WORK]
# WORK (default /var/tmp/qix-cleanroot) keeps a minimal root made once with
# debootstrap (or mmdebstrap) from Debian's archive, WORK/base.
#
# With a package, each run copies the base to WORK/root, runs lintian on the
# package (no error allowed), installs the package there with
# `apt-get install ./qixview_...deb` (Debian's packages only, with their
# recommendations, as apt installs them), adds the checking tools (Xvfb,
# xdg-utils, desktop-file-utils, strace, xdotool, xprop), and runs
# check_installed.sh for /usr inside it: the menu entry, the slide types and
# their default application from the MIME and desktop databases that the
# package's triggers rebuilt, the registered thumbnailer, the viewer on the
# SVS and JPEG XR samples. The viewer's screen of the SVS sample is then
# compared with the release build's.
#
# With --fresh, the root is a newcomer's machine: the base with only g++,
# CMake, GoogleTest, Google Benchmark, git, python3 and sudo (and Xvfb for a
# display), a user "dev" who may sudo, and a clone of this tree's committed
# HEAD in ~dev/qix. There, as that user, tests/install/readme_commands.sh
# runs the README's commands in order: run.sh, the install block (set-up,
# release build, install into /usr/local), then, after check_installed.sh
# for /usr/local and the removal of that install, the package block
# (package.sh, apt-get install of the package) and check_installed.sh for
# /usr. A tool that a command needs and does not install fails here. The
# root is WORK/fresh, made anew each run (QIX_FRESH_REUSE=1 keeps it, with
# its build tree and compiler cache, and moves its clone to the new HEAD);
# QIX_JOBS (default 6) bounds the build's jobs; WORK/fresh.log has the
# commands' output.
#
# Needs root (chroot, mounts) and the network; it is not part of CI. The
# sample files come from ../shared/testdata (or QIX_TESTDATA).
set -euo pipefail
usage="usage: check_package_root.sh PACKAGE.deb [WORK] | --fresh [WORK]"
[[ $# -ge 1 ]] || { echo "$usage" >&2; exit 2; }
[[ $(id -u) -eq 0 ]] || { echo "check_package_root.sh: run as root (chroot and mounts)" >&2; exit 2; }
fresh=0 deb=
if [[ "$1" == --fresh ]]; then
  fresh=1
else
  deb=$(realpath "$1")
fi
work=$(realpath -m "${2:-/var/tmp/qix-cleanroot}")
repo=$(cd "$(dirname "$0")/.." && pwd)
testdata=${QIX_TESTDATA:-$repo/../shared/testdata}
mirror=${QIX_DEBIAN_MIRROR:-http://deb.debian.org/debian}
base=$work/base root=$work/root
((fresh)) && root=$work/fresh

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

reused=0
if ((fresh)) && [[ "${QIX_FRESH_REUSE:-0}" == 1 && -d "$root/home/dev/qix" ]]; then
  reused=1
else
  rm -rf "$root"
  cp -a "$base" "$root"
fi
mount_in "$root/proc" -t proc proc
mount_in "$root/sys" -t sysfs sysfs
mount_in "$root/dev" --bind /dev
mount_in "$root/dev/pts" --bind /dev/pts
cp /etc/resolv.conf "$root/etc/resolv.conf"

check=$root/check
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/check/home LANG=C.UTF-8 \
  DEBIAN_FRONTEND=noninteractive "$@"; }
# The checking tools, added after the commands under test have run.
checking_tools=(xvfb xauth desktop-file-utils xdg-utils libfile-mimeinfo-perl libglib2.0-bin strace xdotool x11-utils procps)

if ((fresh)); then
  jobs=${QIX_JOBS:-6}
  log=$work/fresh.log
  : >"$log"
  mkdir -p "$check/samples" "$check/work" "$check/home"
  cp "$repo/tests/common/xvfb_run.sh" "$check/"
  bash "$repo/tests/install/check_installed.sh" --copy-samples "$testdata" "$check/samples"
  git -C "$repo" bundle create "$check/qix.bundle" HEAD 2>>"$log"
  as_dev() { chroot --userspec=dev:dev "$root" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME=/home/dev USER=dev \
    LANG=C.UTF-8 LIBGL_ALWAYS_SOFTWARE=1 QIX_JOBS="$jobs" "$@"; }
  failed=0
  step() {  # step NAME COMMAND...: runs it, its output to the log; a failure ends the run
    echo "== $1" | tee -a "$log"
    shift
    if "$@" >>"$log" 2>&1; then echo "   ok"; else echo "   FAILED ($?): see $log"; tail -25 "$log"; exit 1; fi
  }
  check_step() {  # check_step NAME COMMAND...: as step, but the run goes on after a failure
    echo "== $1" | tee -a "$log"
    shift
    if "$@" >>"$log" 2>&1; then echo "   ok"; else echo "   FAILED ($?): see $log"; grep 'FAIL' "$log" | tail -20; failed=1; fi
  }
  if ((!reused)); then
    # A newcomer's machine: the compiler, CMake, the test libraries, git,
    # python3 and sudo, and an X server for the display.
    step "a fresh Debian 12: g++ cmake libgtest-dev libbenchmark-dev git python3 sudo xvfb" \
      in_root sh -c 'apt-get update -qq && apt-get install -y -qq --no-install-recommends g++ cmake \
        libgtest-dev libgmock-dev libbenchmark-dev git python3 sudo xvfb xauth ca-certificates &&
        useradd -m -s /bin/bash dev && echo "dev ALL=(ALL) NOPASSWD:ALL" >/etc/sudoers.d/dev'
    step "git clone of $(git -C "$repo" rev-parse --short HEAD) into ~dev/qix" \
      as_dev git -c advice.detachedHead=false clone -q /check/qix.bundle /home/dev/qix
  else
    step "the clone moved to $(git -C "$repo" rev-parse --short HEAD)" \
      as_dev sh -c 'cd /home/dev/qix && git fetch -q /check/qix.bundle HEAD && git -c advice.detachedHead=false checkout -q -f FETCH_HEAD'
    step "the last run's package purged" in_root sh -c 'dpkg -s qixview >/dev/null 2>&1 && apt-get purge -y -qq qixview || true'
  fi
  in_root chown -R dev:dev /check/samples /check/work
  readme=(bash /home/dev/qix/tests/install/readme_commands.sh)
  display=(bash /check/xvfb_run.sh "-screen 0 1920x1080x24")
  step "README, Commands: bash scripts/run.sh; bash scripts/run.sh FILE -setscale 1 -go 0 -exportscreen shot.png -exit" \
    as_dev "${display[@]}" "${readme[@]}" run /check/samples/CMU-1-Small-Region.svs
  step "README, Installing: bash scripts/setup.sh; cmake --preset release && cmake --build --preset release -j$jobs; sudo cmake --install build/release" \
    as_dev "${readme[@]}" install
  step "the checking tools: ${checking_tools[*]}" \
    in_root apt-get install -y -qq --no-install-recommends "${checking_tools[@]}"
  check_step "check_installed.sh /usr/local" \
    as_dev "${display[@]}" bash /home/dev/qix/tests/install/check_installed.sh /usr/local /check/samples /check/work/usr-local
  step "removing the /usr/local install" \
    in_root sh -c 'xargs -d "\n" rm -f </home/dev/qix/build/release/install_manifest.txt &&
      update-mime-database /usr/local/share/mime && update-desktop-database /usr/local/share/applications'
  step "README, Installing: bash scripts/package.sh; sudo apt-get install ./build/release/qixview_*.deb" \
    as_dev "${readme[@]}" package
  check_step "check_installed.sh /usr" \
    as_dev "${display[@]}" bash /home/dev/qix/tests/install/check_installed.sh /usr /check/samples /check/work/usr
  deb=$(ls "$root"/home/dev/qix/build/release/qixview_*.deb)
  cp "$deb" "$work/"
  ((failed)) || echo "== the README's commands work in a fresh root; its package: $work/$(basename "$deb")"
  exit $failed
fi

mkdir -p "$check/samples" "$check/work" "$check/home"
cp "$deb" "$check/"
cp "$repo/tests/install/check_installed.sh" "$repo/tests/install/samples.txt" \
   "$repo/tests/install/registry_types.txt" "$repo/tests/common/xvfb_run.sh" "$check/"
bash "$repo/tests/install/check_installed.sh" --copy-samples "$testdata" "$check/samples"

echo "== lintian $(basename "$deb")"
if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$deb" | tee "$work/lintian.log" || true
  grep -q '^E: ' "$work/lintian.log" && { echo "FAIL: lintian reports errors"; exit 1; }
else
  echo "lintian is missing (scripts/setup.sh --package)" >&2
  exit 1
fi

echo "== apt-get install ./$(basename "$deb") in a clean bookworm root"
in_root apt-get update -qq
in_root sh -c "cd /check && apt-get install -y ./$(basename "$deb")" >"$work/apt-install.log" 2>&1 ||
  { tail -30 "$work/apt-install.log"; exit 1; }
grep -E "^(The following NEW|[0-9]+ upgraded)" "$work/apt-install.log" || true
grep -E "^Processing triggers" "$work/apt-install.log" || true
echo "== the checking tools"
in_root apt-get install -y -qq --no-install-recommends "${checking_tools[@]}" >"$work/apt-tools.log" 2>&1 || { tail -30 "$work/apt-tools.log"; exit 1; }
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
