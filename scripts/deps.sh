# Sourced by run.sh and test.sh: installs the Debian packages named, when missing. It says in one
# line on standard error what it installs (DEPS_SAYING, "Installing" by default, is the line's
# start); the package tools' own output is kept and shown only when the installation fails.
need_packages() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "${DEPS_SAYING:-Installing} ${missing[*]}" >&2
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  local log
  log="$(mktemp)"
  # A package of another architecture (wine32:i386) needs that architecture known to dpkg
  # before the package lists are fetched. sudo asks for a password on the terminal itself,
  # never through the output kept here.
  if ! (
    for package in "${missing[@]}"; do
      case "$package" in
        *:*)
          arch="${package##*:}"
          [ "$arch" = "$(dpkg --print-architecture)" ] || dpkg --print-foreign-architectures | grep -qx "$arch" ||
            $sudo dpkg --add-architecture "$arch" || exit 1
          ;;
      esac
    done
    # Another install holding the package database's lock is waited for.
    $sudo apt-get update -qq -o DPkg::Lock::Timeout=600 &&
      DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
        -o DPkg::Lock::Timeout=600 "${missing[@]}"
  ) >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "${DEPS_FAILED:-could not install} ${missing[*]}" >&2
    return 1
  fi
  rm -f "$log"
}
