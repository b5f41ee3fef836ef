#!/usr/bin/env bash
# Checks the layering rules on the source tree given as $1:
#   host   - foundation/, browser/ and cef/ include no Linux, GLib, GTK or WebKit header,
#            call no GLib/GTK function, name no host path and read no environment;
#   oslog  - the OS layer neither includes nor links the logging kit (the kit sits above it).
# Prints every breach; exit 1 when there is one.
set -u
src=$1
check=${2:-all}
status=0
breach() { echo "$1"; status=1; }

upper=("$src/foundation" "$src/browser" "$src/cef")
if [ "$check" = all ] || [ "$check" = host ]; then
  while IFS= read -r line; do breach "host header: $line"; done < <(
    grep -rnE '#include[[:space:]]*<(gtk/|gdk/|glib|gio/|webkit|jsc/|unistd\.h|fcntl\.h|sys/|arpa/|netinet/|dlfcn\.h|pthread\.h|signal\.h|dirent\.h)' \
      "${upper[@]}")
  while IFS= read -r line; do breach "GLib/GTK call: $line"; done < <(
    grep -rnE '\b(g|gtk|gdk|webkit|jsc)_[a-z0-9_]+[[:space:]]*\(|\bG_[A-Z]|\b(Gtk|Gdk)[A-Z][A-Za-z]*\b|\bg(pointer|boolean|char|int|uint)\b' \
      "${upper[@]}")
  while IFS= read -r line; do breach "host path: $line"; done < <(
    grep -rnE '"/(proc|tmp|dev|run|sys|home|usr|etc|var)(/|")|"/message-box"|\bgetenv[[:space:]]*\(|"(HOME|XDG_[A-Z_]+)"' \
      "${upper[@]}")
fi
if [ "$check" = all ] || [ "$check" = oslog ]; then
  while IFS= read -r line; do breach "OS layer uses the logging kit: $line"; done < <(
    grep -rnE 'platform/log/|logkit::|\bplatform_log\b' "$src/platform/os")
fi
exit $status
