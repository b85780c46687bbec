#!/usr/bin/env bash
# Runs the README's commands as a newcomer runs them, in a fresh clone of the
# tree (scripts/check_package_root.sh --fresh runs it in a clean Debian 12
# root, as a user who may sudo, on a display of its own):
#   readme_commands.sh run SAMPLE.svs    the Commands section's run.sh lines:
#                        `bash scripts/run.sh` (ended by a second start's
#                        -exit) and its example with command words on SAMPLE
#   readme_commands.sh install           the install section's first block
#                        (set-up, release build, sudo cmake --install)
#   readme_commands.sh package           its package block (package.sh, then
#                        sudo apt-get install of the package)
# The blocks are read from README.md itself, so that the check follows
# what it says; QIX_JOBS (default 6) stands for the blocks' -j8. Each line
# is echoed before it runs; the first that fails ends the run with its status.
set -euo pipefail
cd "$(dirname "$0")/../.."
step=$1
jobs=${QIX_JOBS:-6}
export QIX_JOBS=$jobs

# The indented blocks of the README's section HEADING, one per line group,
# separated by a line "--".
blocks() {
  awk -v heading="## $1" '
    $0 == heading { inside = 1; next }
    inside && /^## / { exit }
    inside && /^    / { sub(/^    /, ""); print; block = 1; next }
    inside && block { print "--"; block = 0 }
  ' README.md
}
# The block of section HEADING holding TEXT, as lines.
block_with() {
  blocks "$1" | awk -v text="$2" '
    $0 == "--" { if (found) exit; n = 0; next }
    { lines[++n] = $0; if (index($0, text)) found = 1 }
    END { if (found) for (i = 1; i <= n; i++) print lines[i] }
  '
}
run_block() {
  local text
  text=$(block_with "$1" "$2")
  [[ -n "$text" ]] || { echo "README.md: no block with \"$2\" under \"## $1\"" >&2; exit 1; }
  while IFS= read -r line; do
    [[ -n "$line" ]] || continue
    line=${line//-j8/-j$jobs}
    echo "+ $line"
    # apt-get asks before it installs dependencies: the user says yes.
    bash -c "$line" < <(yes)
  done <<<"$text"
}

case "$step" in
  run)
    sample=$2
    grep -qx '    bash scripts/run.sh' README.md || { echo "README.md: no \"bash scripts/run.sh\" line" >&2; exit 1; }
    export XDG_RUNTIME_DIR=$HOME/runtime
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    echo "+ bash scripts/run.sh"
    bash scripts/run.sh &
    viewer=$!
    # Set up and built, it shows the built-in slide and waits for a second
    # start (its socket in XDG_RUNTIME_DIR).
    while kill -0 "$viewer" 2>/dev/null && ! compgen -G "$XDG_RUNTIME_DIR/QIX.view*" >/dev/null; do sleep 1; done
    kill -0 "$viewer" 2>/dev/null || { wait "$viewer" || echo "bash scripts/run.sh ended with $?" >&2; exit 1; }
    echo "+ build/release/bin/QIXView2 -exit   (a second start ends it)"
    build/release/bin/QIXView2 -exit
    wait "$viewer"
    example=$(grep -o '`bash scripts/run.sh FILE [^`]*`' README.md | head -1 | tr -d '`')
    [[ -n "$example" ]] || { echo "README.md: no run.sh example with command words" >&2; exit 1; }
    example=${example/FILE/$sample}
    example=${example/shot.png/$HOME/shot.png}
    echo "+ $example"
    rm -f "$HOME/shot.png"
    bash -c "$example"
    [[ -s "$HOME/shot.png" ]] || { echo "the example exported no screen" >&2; exit 1; }
    ;;
  install) run_block "Installing the viewer" "sudo cmake --install build/release" ;;
  package) run_block "Installing the viewer" "scripts/package.sh" ;;
  *) echo "usage: readme_commands.sh run SAMPLE | install | package" >&2; exit 2 ;;
esac
