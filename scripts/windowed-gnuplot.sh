#!/usr/bin/env bash
# Usage: scripts/windowed-gnuplot.sh FOLDER
# Puts Debian's windowed gnuplot (the gnuplot-x11 package: the wxt and x11 window terminals)
# into FOLDER without installing it, and prints the folder of its `gnuplot` command. Installing
# that package would replace gnuplot-nox for the whole machine; unpacked, both can be tested
# side by side. Its libraries are ordinary packages, installed by the caller.
set -euo pipefail
folder="$(mkdir -p "$1" && cd "$1" && pwd)"
if [ ! -x "$folder/bin/gnuplot" ]; then
  rm -rf "$folder/unpacked" "$folder/bin"
  mkdir -p "$folder/download" "$folder/unpacked" "$folder/bin"
  (
    cd "$folder/download"
    rm -f ./*.deb
    # Package lists may be missing on a fresh machine; fetch them once and try again.
    apt-get download -qq gnuplot-x11 2>/dev/null || {
      sudo=""
      [ "$(id -u)" -eq 0 ] || sudo="sudo"
      $sudo apt-get update -qq
      apt-get download -qq gnuplot-x11 2>/dev/null
    }
  )
  dpkg-deb -x "$folder"/download/gnuplot-x11_*.deb "$folder/unpacked"
  # The window driver is found through GNUPLOT_DRIVER_DIR in place of its installed folder.
  cat >"$folder/bin/gnuplot" <<EOF
#!/bin/sh
GNUPLOT_DRIVER_DIR='$folder/unpacked/usr/lib/gnuplot' exec '$folder/unpacked/usr/bin/gnuplot-x11' "\$@"
EOF
  chmod 755 "$folder/bin/gnuplot"
fi
echo "$folder/bin"
