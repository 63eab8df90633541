# Sourced by run.sh and test.sh: installs the Debian packages named, when missing.
need_packages() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing ${missing[*]}" >&2
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  # A package of another architecture (wine32:i386) needs that architecture known to dpkg
  # before the package lists are fetched.
  for package in "${missing[@]}"; do
    case "$package" in
      *:*)
        local arch="${package##*:}"
        [ "$arch" = "$(dpkg --print-architecture)" ] || dpkg --print-foreign-architectures | grep -qx "$arch" ||
          $sudo dpkg --add-architecture "$arch"
        ;;
    esac
  done
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
