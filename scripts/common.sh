# Shared by scripts/run and scripts/test: installs what the build needs, then configures,
# builds and installs into dist/ incrementally.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VMHYGL_BUILD_DIR:-$ROOT/build}"
DIST="$ROOT/dist"

# Debian packages the build, the tests and the windows need.
PACKAGES=(
  g++ cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  qt6-charts-dev libqt6opengl6-dev qt6-serialport-dev
  libsqlite3-dev sqlite3
  postgresql libpq-dev
  libfreexl-dev libminizip-dev libxlsxwriter-dev
  libfprint-2-dev libglib2.0-dev
  fonts-noto-cjk xvfb xauth poppler-utils
  openssl libssl3
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# Precompiled headers are cacheable only with these; a base folder lets checkouts share hits.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$ROOT")}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"

build_and_install() {
  if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX="$DIST"
  fi
  cmake --build "$BUILD"
  cmake --install "$BUILD" >/dev/null
}
