#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing.
# Idempotent: a machine that has everything returns at once without touching apt.
set -euo pipefail

packages=(
  # toolchain
  g++ make cmake ninja-build pkg-config ccache git
  # Qt 6 and the libraries the modules use
  qt6-base-dev qt6-svg-dev libqt6opengl6-dev libgl-dev libxkbcommon-dev libvulkan-dev
  # X11 window lookup for "show the window"
  libxcb1-dev
  nlohmann-json3-dev
  # native library: USDT probes, icon encoding and rendering, stack sampling; MD5 of packaged files
  systemtap-sdt-dev libpng-dev librsvg2-dev libdw-dev
  nettle-dev
  libsystemd-dev  # the helper asks polkit over sd-bus
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  procps psmisc iproute2 lsof python3 dbus xvfb xauth
  # end-to-end automation: the command-line D-Bus caller and a keyboard on a private X server; a window
  # manager there, which brings a process's window forward
  libglib2.0-bin xdotool openbox
  # checks of the desktop entry and the MIME type description; apparmor_parser compiles the helper's profile
  desktop-file-utils libxml2-utils apparmor
  # fonts so offscreen rendering has glyphs
  fonts-dejavu-core
  # the helper's kernel-dependent tests on Debian 12's own kernels, under qemu without KVM: the emulator, the
  # static busybox its initramfs runs and xz for the modules later kernels compress (the kernels themselves come
  # from apt at the first run); the guest boots this machine's systemd with its system bus and polkitd, and
  # adds users there
  qemu-system-x86 busybox-static xz-utils systemd dbus polkitd passwd
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: missing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if [ "$(id -u)" -eq 0 ]; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
elif command -v sudo >/dev/null 2>&1 && { sudo -n true 2>/dev/null || { true </dev/tty; } 2>/dev/null; }; then
  # A sudo that wants a password asks for it on the session's controlling terminal, /dev/tty, whatever standard
  # input is: a terminal on standard input alone (setsid, su -c) leaves it nothing to ask on.
  sudo apt-get update -qq
  sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
elif command -v sudo >/dev/null 2>&1; then
  echo "install-deps: sudo wants a password and there is no terminal to ask for it on; run this, then try again:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  echo "or, as root:" >&2
  echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
else
  echo "install-deps: run this as root, then try again:" >&2
  echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
