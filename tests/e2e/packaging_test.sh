#!/usr/bin/env bash
# Mirvo as an installed desktop application and as a Debian package.
#
#   packaging_test.sh BUILD/host/mirvo
#
# Installs the build into a scratch root (DESTDIR, prefix /usr) and checks what a Linux
# desktop reads from it: the desktop entry, the AppStream metainfo, the MIME type of class
# files, the icons, and the copyright file, changelog and manual pages. Then builds the Debian
# package with CPack, checks its control fields and contents, runs lintian on it, and starts
# Mirvo under Xvfb, once from the scratch root through its desktop entry and once from the
# unpacked package, checking that the main window opens with the class that the desktop entry
# names. Nothing is installed onto the machine itself.
set -euo pipefail

exe=${1:?usage: packaging_test.sh PATH_TO_MIRVO_EXECUTABLE}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
src=${MIRVO_SOURCE_DIR:-$(cd "$here/../.." && pwd)}
build=$(cd "$(dirname "$exe")/.." && pwd)

# shellcheck source=e2e-lib.sh
source "$here/e2e-lib.sh"
# The identifier and the version of the build, as CMake hands them to the test.
need_app_id
version=${MIRVO_VERSION:?run through ctest, which sets MIRVO_VERSION}

work=$(mktemp -d "${TMPDIR:-/tmp}/mirvo-packaging.XXXXXX")
trap 'rm -rf "$work"' EXIT

for tool in cmake cpack desktop-file-validate update-desktop-database appstreamcli xmllint \
            update-mime-database gio dpkg-deb dpkg-parsechangelog apt-get lintian man lexgrog \
            xvfb-run xdotool xprop; do
  if ! command -v "$tool" >/dev/null; then
    fail "the tool $tool is installed"
  fi
done
if ((failures > 0)); then finish; fi

if [[ $app_id =~ ^[A-Za-z][A-Za-z0-9_-]*(\.[A-Za-z][A-Za-z0-9_-]*)+$ ]]; then
  pass "the application identifier is a reverse-domain name ($app_id)"
else
  fail "the application identifier is a reverse-domain name (found '${app_id}')"
  finish
fi

# ---- Install into a scratch root -----------------------------------------------------------

root=$work/root
require "cmake --install into DESTDIR with prefix /usr" \
  env DESTDIR="$root" cmake --install "$build" --prefix /usr

share=$root/usr/share
desktop=$share/applications/$app_id.desktop
metainfo=$share/metainfo/$app_id.metainfo.xml
mime=$share/mime/packages/$app_id.xml
installed=(
  usr/bin/mirvo
  "usr/share/applications/$app_id.desktop"
  "usr/share/metainfo/$app_id.metainfo.xml"
  "usr/share/mime/packages/$app_id.xml"
  "usr/share/icons/hicolor/48x48/apps/$app_id.png"
  "usr/share/icons/hicolor/128x128/apps/$app_id.png"
  "usr/share/icons/hicolor/256x256/apps/$app_id.png"
  "usr/share/icons/hicolor/scalable/apps/$app_id.svg"
  usr/share/doc/mirvo/copyright
  usr/share/doc/mirvo/changelog.gz
  usr/share/man/man1/mirvo.1.gz
  usr/share/man/tr/man1/mirvo.1.gz
)
for path in "${installed[@]}"; do
  check "installed: /$path" test -s "$root/$path"
done
check "installed: /usr/bin/mirvo is executable" test -x "$root/usr/bin/mirvo"
if ((failures > 0)); then finish; fi

# ---- Desktop entry -------------------------------------------------------------------------

check "desktop-file-validate accepts the desktop entry" desktop-file-validate "$desktop"
# key VALUE: the entry's [Desktop Entry] group has the line KEY=VALUE.
entry_value() {
  sed -n '/^\[Desktop Entry\]/,/^\[/p' "$desktop" | sed -n "s/^$1=//p" | head -n1
}
expect_key() {
  local key=$1 want=$2 got
  got=$(entry_value "$(printf '%s' "$key" | sed 's/[][]/\\&/g')")
  if [[ $got == "$want" ]]; then
    pass "desktop entry: $key=$want"
  else
    fail "desktop entry: $key is '$got', expected '$want'"
  fi
}
expect_key Type Application
expect_key Name Mirvo
expect_key Icon "$app_id"
expect_key StartupWMClass "$app_id"
expect_key Terminal false
expect_key Categories 'Education;'
expect_key MimeType 'application/x-mirvo-sinif;'
expect_key Exec 'mirvo %f'
for key in Comment 'Comment[tr]'; do
  if [[ -n $(entry_value "$(printf '%s' "$key" | sed 's/[][]/\\&/g')") ]]; then
    pass "desktop entry: $key is given"
  else
    fail "desktop entry: $key is missing"
  fi
done
exec_prog=$(entry_value Exec | awk '{print $1}')
check "desktop entry: Exec runs /usr/bin/$exec_prog, the installed program" \
  test "$root/usr/bin/$exec_prog" -ef "$root/usr/bin/mirvo"

# ---- AppStream metainfo --------------------------------------------------------------------

check "appstreamcli validate --no-net accepts the metainfo" \
  appstreamcli validate --no-net "$metainfo"
check "appstreamcli validate-tree --no-net accepts the installed tree" \
  appstreamcli validate-tree --no-net "$root/usr"
xp() { xmllint --xpath "$1" "$metainfo" 2>/dev/null || true; }
expect_xp() {
  local what=$1 xpath=$2 want=$3 got
  got=$(xp "$xpath")
  if [[ $got == "$want" ]]; then
    pass "metainfo: $what is '$want'"
  else
    fail "metainfo: $what is '$got', expected '$want'"
  fi
}
expect_xp "component id" 'string(/component/id)' "$app_id"
expect_xp "component type" 'string(/component/@type)' desktop-application
expect_xp "desktop-id launchable" 'string(/component/launchable[@type="desktop-id"])' \
  "$app_id.desktop"
expect_xp "newest release" 'string(/component/releases/release[1]/@version)' "$version"
expect_xp "content rating" 'string(/component/content_rating/@type)' oars-1.1
expect_xp "English summary present" 'boolean(/component/summary[not(@xml:lang)])' true
expect_xp "Turkish summary present" 'boolean(/component/summary[@xml:lang="tr"])' true
expect_xp "English description present" \
  'boolean(/component/description/p[not(@xml:lang)])' true
expect_xp "Turkish description present" 'boolean(/component/description/p[@xml:lang="tr"])' \
  true

# ---- MIME type of class files --------------------------------------------------------------

mxp() { xmllint --xpath "$1" "$mime" 2>/dev/null || true; }
check "the MIME package is well-formed XML" xmllint --noout "$mime"
mime_type=$(mxp 'string(//*[local-name()="mime-type"][*[local-name()="glob"][@pattern="*.sinif"]]/@type)')
if [[ -n $mime_type ]]; then
  pass "MIME package: *.sinif is declared, as $mime_type"
else
  fail "MIME package: no type with the glob *.sinif"
  mime_type=application/x-undeclared
fi
expect_mxp() {
  local what=$1 xpath=$2 want=$3 got
  got=$(mxp "$xpath")
  if [[ $got == "$want" ]]; then
    pass "MIME package: $what is '$want'"
  else
    fail "MIME package: $what is '$got', expected '$want'"
  fi
}
t="//*[local-name()=\"mime-type\"][@type=\"$mime_type\"]"
expect_mxp "parent type" "string($t/*[local-name()=\"sub-class-of\"]/@type)" application/json
expect_mxp "Turkish comment" "string($t/*[local-name()=\"comment\"][@xml:lang=\"tr\"])" \
  "Mirvo sınıf dosyası"
metainfo_mediatype=$(xp 'string(/component/provides/mediatype)')
if [[ $metainfo_mediatype == "$mime_type" ]]; then
  pass "metainfo provides the class file type $mime_type"
else
  fail "metainfo provides '$metainfo_mediatype', the class file type is $mime_type"
fi

# Build a MIME database from the package alone and let GIO resolve a class file through it,
# with the system's database behind it for application/json.
mimedb=$work/mimedb
mkdir -p "$mimedb/mime/packages" "$work/xdg-home"
cp "$mime" "$mimedb/mime/packages/"
check "update-mime-database accepts the MIME package" update-mime-database "$mimedb/mime"
printf '{\n  "className": "1-H",\n  "students": []\n}\n' >"$work/Sınıfım.sinif"
resolved=$(XDG_DATA_HOME=$work/xdg-home XDG_DATA_DIRS=$mimedb:/usr/share \
  gio info -a standard::content-type "$work/Sınıfım.sinif" 2>&1 |
  sed -n 's/^ *standard::content-type: //p')
if [[ $resolved == "$mime_type" ]]; then
  pass "a .sinif file resolves to $mime_type"
else
  fail "a .sinif file resolves to '$resolved', expected $mime_type"
fi
if grep -qx "$mime_type application/json" "$mimedb/mime/subclasses"; then
  pass "the MIME database lists $mime_type as a subclass of application/json"
else
  fail "the MIME database does not list $mime_type as a subclass of application/json"
fi

# The desktop database built from the package's entry names Mirvo as the default handler of
# class files, as the system's does once the package is installed (desktop-file-utils runs
# update-desktop-database through its trigger), so a double-click on one opens Mirvo. GIO
# passes over an entry whose program is not on PATH, so the scratch root's comes first.
mkdir -p "$mimedb/applications" "$work/xdg-config"
cp "$desktop" "$mimedb/applications/"
check "update-desktop-database accepts the desktop entry" \
  update-desktop-database "$mimedb/applications"
handler=$(PATH=$root/usr/bin:$PATH XDG_DATA_HOME=$work/xdg-home XDG_CONFIG_HOME=$work/xdg-config \
  XDG_DATA_DIRS=$mimedb:/usr/share gio mime "$mime_type" 2>&1 || true)
handler=${handler%%$'\n'*}
if [[ $handler == *"$mime_type"*": $app_id.desktop" ]]; then
  pass "gio names $app_id.desktop as the default handler of $mime_type"
else
  fail "gio's default handler of $mime_type: '$handler'"
fi

# ---- Icons ---------------------------------------------------------------------------------

png_size() { # WIDTHxHEIGHT from the PNG header, or nothing if the file is not a PNG
  local f=$1
  [[ $(od -An -tx1 -N8 "$f" | tr -d ' \n') == 89504e470d0a1a0a ]] || return 0
  local w h
  w=$(od -An -tu4 --endian=big -j16 -N4 "$f" | tr -d ' ')
  h=$(od -An -tu4 --endian=big -j20 -N4 "$f" | tr -d ' ')
  echo "${w}x${h}"
}
for size in 48 128 256; do
  got=$(png_size "$share/icons/hicolor/${size}x${size}/apps/$app_id.png")
  if [[ $got == "${size}x${size}" ]]; then
    pass "icon: ${size}x${size}/apps/$app_id.png is a ${size} x ${size} PNG"
  else
    fail "icon: ${size}x${size}/apps/$app_id.png is '${got:-not a PNG}'"
  fi
done
svg=$share/icons/hicolor/scalable/apps/$app_id.svg
if [[ $(xmllint --xpath 'local-name(/*)' "$svg" 2>/dev/null) == svg ]]; then
  pass "icon: scalable/apps/$app_id.svg is an SVG document"
else
  fail "icon: scalable/apps/$app_id.svg is not an SVG document"
fi

# ---- Copyright, changelog and manual pages -------------------------------------------------

doc=$share/doc/mirvo
copyright=$doc/copyright
dep5_format="Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
if [[ $(head -n1 "$copyright") == "$dep5_format" ]]; then
  pass "copyright: in the machine-readable format (Format field first)"
else
  fail "copyright: the first line is not the machine-readable Format field"
fi
# Every Files paragraph has a Copyright and a License field, and every licence that it names
# without giving its text has a stand-alone License paragraph with the text.
dep5_problems() {
  awk 'BEGIN { RS = ""; FS = "\n" }
    NR == 1 { next }
    {
      files = 0; copy = 0; name = ""; text = 0; in_license = 0
      for (i = 1; i <= NF; i++) {
        line = $i
        if (line ~ /^[ \t]/) { if (in_license) text = 1; continue }
        in_license = 0
        if (line ~ /^Files:/) files = 1
        else if (line ~ /^Copyright:/) copy = 1
        else if (line ~ /^License:/) {
          name = line; sub(/^License:[ \t]*/, "", name); in_license = 1
        }
      }
      if (files) {
        if (!copy) print "a Files paragraph has no Copyright field: " $1
        if (name == "") print "a Files paragraph has no License field: " $1
        else if (!text) wanted[name] = 1
      } else if (name != "") {
        if (text) given[name] = 1; else print "the License paragraph " name " has no text"
      } else {
        print "a paragraph is neither a Files nor a License paragraph: " $1
      }
    }
    END { for (n in wanted) if (!(n in given)) print "no text for the licence " n }' "$1"
}
problems=$(dep5_problems "$copyright")
if [[ -z $problems ]]; then
  pass "copyright: every Files paragraph has a copyright and a licence with its text"
else
  fail "copyright: $problems"
fi
# The Files patterns name what is in the source tree; a pattern that matches nothing is stale.
while read -r pattern; do
  if compgen -G "$src/$pattern" >/dev/null; then
    pass "copyright: Files pattern $pattern matches files in the source tree"
  else
    fail "copyright: Files pattern $pattern matches nothing in the source tree"
  fi
done < <(sed -n 's/^Files: *//p' "$copyright" | tr ' ' '\n' | grep -v '^$')

# gzip -n leaves the file name and the time out of the header (flags 0, time 0), so the
# compressed files depend on their contents only.
for gz in "$doc/changelog.gz" "$share/man/man1/mirvo.1.gz" "$share/man/tr/man1/mirvo.1.gz"; do
  header=$(od -An -tx1 -N8 "$gz" | tr -d ' \n')
  if [[ $header == 1f8b080000000000 ]]; then
    pass "${gz#"$root"} is gzip without file name or time"
  else
    fail "${gz#"$root"} has the gzip header $header, expected 1f8b0800 and a zero time"
  fi
done

gzip -dc "$doc/changelog.gz" >"$work/changelog"
changelog_field() { dpkg-parsechangelog -l "$work/changelog" -S "$1" 2>/dev/null || true; }
got=$(changelog_field Source)
if [[ $got == mirvo ]]; then
  pass "changelog: entries are for mirvo"
else
  fail "changelog: the newest entry is for '$got', expected mirvo"
fi
got=$(changelog_field Version)
if [[ $got == "$version" ]]; then
  pass "changelog: the newest entry is version $version"
else
  fail "changelog: the newest entry is version '$got', expected $version"
fi
release_date=$(xp 'string(/component/releases/release[1]/@date)')
got=$(date -u -d "$(changelog_field Date)" +%F 2>/dev/null || true)
if [[ -n $got && $got == "$release_date" ]]; then
  pass "changelog: the newest entry is dated $got, the metainfo's release date"
else
  fail "changelog: the newest entry is dated '$got', the metainfo's release is '$release_date'"
fi

# The exit statuses that the manual pages list are the program's own: a start without any
# display fails the way every start-up failure does, so the pages must list its status.
no_display_status=0
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/nodisplay-home" XDG_DATA_HOME="$work/nodisplay" \
  "$root/usr/bin/mirvo" >/dev/null 2>&1 || no_display_status=$?
if ((no_display_status == 0)); then
  fail "mirvo without a display ended with status 0, expected a start-up failure"
fi

# man_section TEXT NAME: one section of a formatted page (headings start in the first column).
man_section() { awk -v s="$2" '/^[^ ]/ { on = ($0 == s); next } on' "$1"; }

# check_manpage PAGE LOCAL_STORAGE_WORDS SECTION...: the page formats without a warning, has
# a NAME line for mirvo and the sections given (the third is the description, the last three
# are the files, the environment and the exit statuses). Its description names the data
# directory, the state file and the local storage; it gives the paths of the state file and
# the local storage, both environment variables, the version, and the exit statuses 0 and
# that of a start without a display.
check_manpage() {
  local page=$1 storage=$2
  shift 2
  local sections=("$@") label=${page#"$root"} text=$work/man.txt section
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >"$text" 2>"$work/man.err" ||
    true
  if [[ -s $text && ! -s $work/man.err ]]; then
    pass "$label: man --warnings formats it without a warning"
  else
    fail "$label: man --warnings"
    sed 's/^/    /' "$work/man.err"
  fi
  local whatis
  whatis=$(lexgrog "$page" 2>&1 || true)
  if [[ $whatis == *': "mirvo - '?*'"' ]]; then
    pass "$label: lexgrog reads the NAME line: ${whatis#*: }"
  else
    fail "$label: lexgrog does not read a NAME line for mirvo: $whatis"
  fi
  for section in "${sections[@]}"; do
    if grep -qx "$section" "$text"; then
      pass "$label: section $section"
    else
      fail "$label: no section $section"
    fi
  done
  local n=${#sections[@]}
  local description=${sections[2]} files=${sections[n - 3]} environment=${sections[n - 2]}
  local exit_status=${sections[n - 1]} what
  while IFS='|' read -r section what; do
    if man_section "$text" "$section" | grep -qF -- "$what"; then
      pass "$label: $section names $what"
    else
      fail "$label: $section does not name $what"
    fi
  done <<EOT
$description|\$XDG_DATA_HOME/$app_id
$description|sinif-durumu.json
$description|$storage
$files|\$XDG_DATA_HOME/$app_id/sinif-durumu.json
$files|\$XDG_DATA_HOME/$app_id/localstorage/
$environment|XDG_DATA_HOME
$environment|HOME
EOT
  if grep -q "^Mirvo $version " "$text"; then
    pass "$label: states version $version"
  else
    fail "$label: does not state version $version"
  fi
  for status in 0 "$no_display_status"; do
    if man_section "$text" "$exit_status" | grep -Eq "^ +$status( |\$)"; then
      pass "$label: $exit_status lists $status"
    else
      fail "$label: $exit_status does not list $status"
    fi
  done
}
check_manpage "$share/man/man1/mirvo.1.gz" "local storage" \
  NAME SYNOPSIS DESCRIPTION FILES ENVIRONMENT 'EXIT STATUS'
check_manpage "$share/man/tr/man1/mirvo.1.gz" "yerel depo" \
  İSİM KULLANIM AÇIKLAMA DOSYALAR 'ORTAM DEĞİŞKENLERİ' 'ÇIKIŞ DURUMU'

# ---- Debian package ------------------------------------------------------------------------

pkgdir=$work/pkg
require "cpack builds the Debian package" \
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$pkgdir"
debs=("$pkgdir"/mirvo_*.deb)
if [[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]]; then
  deb=${debs[0]}
  pass "one package file: $(basename "$deb")"
else
  fail "expected one mirvo_*.deb in the CPack output, found: ${debs[*]}"
  finish
fi
if [[ -n ${MIRVO_ARTIFACTS:-} ]]; then
  mkdir -p "$MIRVO_ARTIFACTS" && cp "$deb" "$MIRVO_ARTIFACTS/" || true
fi

expect_field() {
  local field=$1 want=$2 got
  got=$(dpkg-deb -f "$deb" "$field")
  if [[ $got == "$want" ]]; then
    pass "package: $field is '$want'"
  else
    fail "package: $field is '$got', expected '$want'"
  fi
}
expect_field Package mirvo
expect_field Version "$version"
expect_field Section education
expect_field Architecture "$(dpkg --print-architecture)"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
if [[ $maintainer =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]]; then
  pass "package: Maintainer is a name and an address ($maintainer)"
else
  fail "package: Maintainer '$maintainer' is not of the form 'Name <address>'"
fi
got=$(changelog_field Maintainer)
if [[ $got == "$maintainer" ]]; then
  pass "changelog: the newest entry is signed by the package's Maintainer"
else
  fail "changelog: the newest entry is signed by '$got', the package's Maintainer is '$maintainer'"
fi
if [[ -n $(dpkg-deb -f "$deb" Description | sed -n 2p) ]]; then
  pass "package: Description has a summary and a long description"
else
  fail "package: Description has no long description"
fi

depends=$(dpkg-deb -f "$deb" Depends)
# The strongest lower bound that Depends puts on a package, or nothing when it names none.
min_version() {
  local pkg=$1 best= v
  while read -r v; do
    if [[ -z $best ]] || dpkg --compare-versions "$v" gt "$best"; then best=$v; fi
  done < <(tr ',' '\n' <<<"$depends" | sed -n "s/^ *$pkg *(>= *\([^)]*\)).*/\1/p")
  echo "$best"
}
for pkg in libwebkit2gtk-4.1-0 libgtk-3-0 libglib2.0-0 libc6; do
  if tr ',' '\n' <<<"$depends" | grep -Eq "^ *$pkg( |$)"; then
    pass "package: depends on $pkg"
  else
    fail "package: no dependency on $pkg (Depends: $depends)"
  fi
done
webkit_min=$(min_version libwebkit2gtk-4.1-0)
if [[ -n $webkit_min ]] && dpkg --compare-versions "$webkit_min" ge 2.40; then
  pass "package: WebKitGTK 4.1 at least $webkit_min (>= 2.40)"
else
  fail "package: WebKitGTK 4.1 minimum is '${webkit_min:-none}', expected >= 2.40"
fi
if tr ',' '\n' <<<"$depends" | grep -Eq '^ *libbrotli'; then
  pass "package: depends on Brotli"
else
  fail "package: no dependency on Brotli (Depends: $depends)"
fi

dpkg-deb -c "$deb" >"$work/contents"
for path in "${installed[@]}"; do
  if awk '{print $6}' "$work/contents" | grep -qxF "./$path"; then
    pass "dpkg-deb -c lists /$path"
  else
    fail "dpkg-deb -c does not list /$path"
  fi
done
if awk '{print $2}' "$work/contents" | grep -qvx 'root/root'; then
  fail "every file in the package belongs to root/root"
  grep -v ' root/root ' "$work/contents" | sed 's/^/    /'
else
  pass "every file in the package belongs to root/root"
fi
if awk '{print $6}' "$work/contents" | grep -Eqv '^\./(usr/|$)'; then
  fail "the package installs only under /usr"
else
  pass "the package installs only under /usr"
fi
control_members=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | sort |
  tr '\n' ' ')
if [[ $control_members == "control md5sums " ]]; then
  pass "the package has no maintainer scripts (control members: $control_members)"
else
  fail "unexpected control members: $control_members"
fi

# lintian, Debian's package checker, must find no error and no warning. Its informational
# tags are shown with the output but do not fail the test.
lintian --fail-on error,warning --display-info "$deb" \
  >"$work/lintian.out" 2>&1 && lintian_status=0 || lintian_status=$?
if ((lintian_status == 0)); then
  pass "lintian reports no error or warning on the package"
else
  fail "lintian reports errors or warnings on the package (status $lintian_status)"
fi
sed 's/^/    /' "$work/lintian.out"

# apt resolves the package's dependencies against what this machine has, without installing.
if apt-get install -s -o Debug::NoLocking=1 "$deb" >"$work/apt.out" 2>&1 &&
  grep -Eq '^Inst mirvo |mirvo is already the newest version' "$work/apt.out"; then
  pass "apt-get install -s accepts the package with its dependencies"
else
  fail "apt-get install -s does not accept the package"
  sed 's/^/    /' "$work/apt.out"
fi

debroot=$work/debroot
require "dpkg-deb -x unpacks the package" dpkg-deb -x "$deb" "$debroot"
for path in "${installed[@]}"; do
  [[ $path == usr/bin/mirvo ]] && continue
  check "package file /$path is the installed one" cmp "$root/$path" "$debroot/$path"
done
if LC_ALL=C ldd "$debroot/usr/bin/mirvo" | grep -q 'not found'; then
  fail "the packaged program finds all its libraries"
  LC_ALL=C ldd "$debroot/usr/bin/mirvo" | grep 'not found' | sed 's/^/    /'
else
  pass "the packaged program finds all its libraries"
fi

# ---- Start the installed program -----------------------------------------------------------

# run_window LABEL HOW TARGET [PATH]: starts Mirvo under its own Xvfb server with a scratch
# home, through packaging-window.sh, and counts that helper's PASS and FAIL lines.
run_window() {
  local label=$1 how=$2 target=$3 path=${4:-$PATH} home rc=0 n
  home=$(mktemp -d "$work/home.XXXXXX")
  env HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
    XDG_CACHE_HOME="$home/.cache" XDG_DATA_DIRS="$share:/usr/share" PATH="$path" \
    NO_AT_BRIDGE=1 GDK_BACKEND=x11 \
    xvfb-run -a -s "-screen 0 1600x1000x24" \
    bash "$here/packaging-window.sh" "$label" "$app_id" "$how" "$target" \
    >"$work/window.out" 2>&1 || rc=$?
  grep -E '^(PASS|FAIL): |^    ' "$work/window.out" || true
  n=$(grep -c '^PASS: ' "$work/window.out" || true)
  passes=$((passes + n))
  n=$(grep -c '^FAIL: ' "$work/window.out" || true)
  failures=$((failures + n))
  if ((rc != 0 && n == 0)); then
    fail "$label: the window check ended with status $rc"
    sed 's/^/    /' "$work/window.out"
  fi
}
run_window "DESTDIR install, from the desktop entry" desktop "$desktop" "$root/usr/bin:$PATH"
run_window "unpacked package, /usr/bin/mirvo" exec "$debroot/usr/bin/mirvo"

finish
