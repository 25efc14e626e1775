#!/usr/bin/env bash
# Mirvo as an installed desktop application and as a Debian package.
#
#   packaging_test.sh BUILD/host/mirvo
#
# Installs the build into a scratch root (DESTDIR, prefix /usr) and checks what a Linux
# desktop reads from it: the desktop entry, the AppStream metainfo, the MIME type of class
# files, the icons, and the copyright file, changelog and manual pages. Then builds the source
# and binary package with dpkg-buildpackage in a clean copy of the source tree, checks the
# build's tests and compiler flags, the package's control fields, contents and hardening, and
# runs lintian on the .changes. Finally it installs the package onto this machine with
# apt-get, checks the desktop database, the MIME cache and the fonts, starts the installed
# Mirvo under Xvfb through its desktop entry and as /usr/bin/mirvo (checking on a screenshot
# that the toolbar's emoji are drawn), and removes the package again, checking that the
# caches follow. Installing needs root (or sudo without a password).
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

for tool in cmake desktop-file-validate update-desktop-database appstreamcli xmllint \
            update-mime-database gio dpkg-deb dpkg-parsechangelog dpkg-buildpackage \
            dpkg-checkbuilddeps dh apt-get lintian man lexgrog readelf python3 fc-list \
            xvfb-run xdotool xprop xwininfo import convert; do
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
  usr/libexec/mirvo/mirvo-sheet-reader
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
check "installed: the sheet reader is executable" test -x "$root/usr/libexec/mirvo/mirvo-sheet-reader"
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
# Class files, and the class lists Mirvo previews (so it is offered under Open With).
expect_key MimeType 'application/x-mirvo-sinif;application/vnd.ms-excel;application/vnd.openxmlformats-officedocument.spreadsheetml.sheet;application/vnd.oasis.opendocument.spreadsheet;text/csv;'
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

# The package is built the Debian way, by dpkg-buildpackage from debian/, in a clean copy of
# the source tree: the files git knows (tracked, or new and not ignored) as they are in the
# working tree, so nothing of a build directory or node_modules goes into the source package.
srcpkg=$work/mirvo-$version
mkdir -p "$srcpkg"
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$src" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [[ -e $f ]] && printf '%s\0' "$f"; done |
    tar -cf - --null -T -) | tar -xf - -C "$srcpkg"
else
  (cd "$src" && tar -cf - --exclude=./build --exclude=./node_modules --exclude=./test-results \
    --exclude=./playwright-report --exclude=./artifacts --exclude=./.git .) |
    tar -xf - -C "$srcpkg"
fi
check "the build dependencies in debian/control are installed (dpkg-checkbuilddeps)" \
  bash -c "cd '$srcpkg' && dpkg-checkbuilddeps"
if ((failures > 0)); then finish; fi

# DEB_BUILD_OPTIONS from the environment is kept (parallel=N sets the number of jobs).
if (cd "$srcpkg" && DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-parallel=$(nproc)} \
  dpkg-buildpackage -us -uc) >"$work/build.log" 2>&1; then
  pass "dpkg-buildpackage -us -uc builds the source and binary packages"
else
  fail "dpkg-buildpackage -us -uc builds the source and binary packages"
  tail -n 60 "$work/build.log" | sed 's/^/    /'
  finish
fi
if [[ -n ${MIRVO_ARTIFACTS:-} ]]; then
  mkdir -p "$MIRVO_ARTIFACTS/packaging"
  cp "$work/build.log" "$MIRVO_ARTIFACTS/packaging/" || true
fi

changes=$work/mirvo_${version}_$(dpkg --print-architecture).changes
debs=("$work"/mirvo_*.deb)
if [[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]]; then
  deb=${debs[0]}
  pass "one package file: $(basename "$deb")"
else
  fail "expected one mirvo_*.deb beside the source tree, found: ${debs[*]}"
  finish
fi
if [[ -n ${MIRVO_ARTIFACTS:-} ]]; then
  cp "$deb" "$MIRVO_ARTIFACTS/" || true
fi
changes_arch=$(sed -n 's/^Architecture: //p' "$changes" 2>/dev/null || true)
if [[ " $changes_arch " == *" source "* && " $changes_arch " == *" $(dpkg --print-architecture) "* ]]; then
  pass "the .changes file lists the source and the binary package (Architecture: $changes_arch)"
else
  fail "the .changes file lists '${changes_arch}', expected source and $(dpkg --print-architecture)"
fi
for f in "mirvo_$version.dsc" "mirvo_$version.tar.xz"; do
  check "source package: $f is built" test -s "$work/$f"
done

# dh_auto_test runs the host's unit tests, and no test that needs a display.
tests_line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$work/build.log" |
  tail -n1 || true)
ran=$(sed -n 's/.* out of \([0-9]*\)$/\1/p' <<<"$tests_line")
if [[ -n $ran ]] && ((ran > 0)) && grep -Eq 'Test +#[0-9]+: unit\.' "$work/build.log"; then
  pass "dh_auto_test runs the unit tests ($tests_line)"
else
  fail "dh_auto_test does not run the unit tests (${tests_line:-no CTest summary in the log})"
fi
if grep -Eq 'Test +#[0-9]+: (integration|e2e)\.' "$work/build.log"; then
  fail "dh_auto_test runs only tests without a display"
  grep -E 'Test +#[0-9]+: (integration|e2e)\.' "$work/build.log" | head -n 5 | sed 's/^/    /'
else
  pass "dh_auto_test runs only tests without a display"
fi

# The compiler flags are dpkg-buildflags' (hardening=+all) and the project adds no second
# hardening set: every command that compiles the host has all of them, and none has the
# project's own -U_FORTIFY_SOURCE or a flag of dpkg-buildflags twice.
compile_dbs=("$srcpkg"/obj-*/compile_commands.json)
compile_db=${compile_dbs[0]}
if [[ ! -f $compile_db ]]; then
  fail "the package build leaves its compile_commands.json"
else
  read -r -a want_flags <<<"$(cd "$srcpkg" && export DEB_BUILD_MAINT_OPTIONS=hardening=+all &&
    echo "$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)")"
  flag_problems=$(python3 - "$compile_db" "${want_flags[@]}" <<'PY'
import json, shlex, sys
db, want = sys.argv[1], sys.argv[2:]
seen = 0
for entry in json.load(open(db)):
    if "/host/" not in entry["file"]:
        continue
    seen += 1
    args = shlex.split(entry["command"])
    for flag in want:
        if flag not in args:
            print(f"{entry['file']}: no {flag}")
        elif args.count(flag) > 1:
            print(f"{entry['file']}: {flag} given {args.count(flag)} times")
    if "-U_FORTIFY_SOURCE" in args:
        print(f"{entry['file']}: -U_FORTIFY_SOURCE")
if seen == 0:
    print("no command compiles host/")
PY
)
  if [[ -z $flag_problems ]]; then
    pass "the host is compiled with dpkg-buildflags' flags once each: ${want_flags[*]}"
  else
    fail "the host's compile flags are not dpkg-buildflags' alone"
    head -n 10 <<<"$flag_problems" | sed 's/^/    /'
  fi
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
expect_field Priority optional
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
echo "    Depends: $depends"
# The strongest lower bound that Depends puts on a package, or nothing when it names none.
min_version() {
  local pkg=$1 best='' v
  while read -r v; do
    if [[ -z $best ]] || dpkg --compare-versions "$v" gt "$best"; then best=$v; fi
  done < <(tr ',' '\n' <<<"$depends" | sed -n "s/^ *$pkg *(>= *\([^)]*\)).*/\1/p")
  echo "$best"
}
for pkg in libwebkit2gtk-4.1-0 libgtk-3-0 libglib2.0-0 libc6 fonts-noto-color-emoji; do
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
# Besides the emoji, the page's text needs a font with every Turkish letter; the package
# names one, and (once it is installed, below) that package's fonts have them.
text_fonts=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | grep '^fonts-' |
  grep -vx fonts-noto-color-emoji || true)
if [[ -n $text_fonts ]]; then
  pass "package: depends on a text font ($(paste -sd ' ' <<<"$text_fonts"))"
else
  fail "package: no dependency on a text font besides the emoji (Depends: $depends)"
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

# lintian, Debian's package checker, must find no error and no warning in the source and the
# binary package. Its informational tags are shown with the output but do not fail the test.
lintian --fail-on error,warning --display-info "$changes" \
  >"$work/lintian.out" 2>&1 && lintian_status=0 || lintian_status=$?
if ((lintian_status == 0)); then
  pass "lintian reports no error or warning on the .changes (source and binary)"
else
  fail "lintian reports errors or warnings on the .changes (status $lintian_status)"
fi
sed 's/^/    /' "$work/lintian.out"

debroot=$work/debroot
require "dpkg-deb -x unpacks the package" dpkg-deb -x "$deb" "$debroot"
for path in "${installed[@]}"; do
  # The programs are stripped in the package (their symbols go to mirvo-dbgsym).
  [[ $path == usr/bin/mirvo || $path == usr/libexec/mirvo/mirvo-sheet-reader ]] && continue
  check "package file /$path is the installed one" cmp "$root/$path" "$debroot/$path"
done

# The packaged program is hardened: position-independent, relocations read-only after start
# (RELRO with BIND_NOW), the stack protector and the checked C library functions.
readelf -h -l -d --dyn-syms -W "$debroot/usr/bin/mirvo" >"$work/readelf.out" 2>&1 || true
# Each line: a pattern of readelf's output, a semicolon, what it shows.
while IFS=';' read -r pattern what; do
  if grep -Eq "$pattern" "$work/readelf.out"; then
    pass "the packaged program: $what"
  else
    fail "the packaged program: no $what"
  fi
done <<'EOT'
Type: *DYN;position-independent executable
GNU_RELRO;read-only relocations
\(FLAGS\).*BIND_NOW;BIND_NOW
__stack_chk_fail;stack protector
__[a-z]+_chk(@| );checked C library functions
EOT

# ---- Installed on this machine -------------------------------------------------------------

# apt-get installs the package with its dependencies, as a teacher's `apt install ./...deb`
# does; the package is removed again at the end, and at exit after a failure.
as_root=()
if (($(id -u) != 0)); then as_root=(sudo -n); fi
apt_opts=(-y -q -o DPkg::Lock::Timeout=300)
if dpkg-query -W -f='${Status}' mirvo 2>/dev/null | grep -q ' installed$'; then
  fail "mirvo is not installed on this machine before the test (the test installs and removes it)"
  finish
fi
installed_here=0
remove_package() {
  if ((installed_here)); then
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove "${apt_opts[@]}" mirvo \
      >>"$work/apt-remove.out" 2>&1 || true
  fi
}
trap 'remove_package; rm -rf "$work"' EXIT
# apt's download user must be able to read the package file.
chmod 755 "$work"
if (cd "$work" && "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install "${apt_opts[@]}" "./$(basename "$deb")") >"$work/apt.out" 2>&1; then
  installed_here=1
  pass "apt-get install ./$(basename "$deb") installs the package"
else
  installed_here=1
  fail "apt-get install ./$(basename "$deb") installs the package"
  sed 's/^/    /' "$work/apt.out"
  finish
fi
got=$(dpkg-query -W -f='${Status} ${Version}' mirvo 2>&1 || true)
if [[ $got == "install ok installed $version" ]]; then
  pass "dpkg: mirvo $version is installed"
else
  fail "dpkg: mirvo's status is '$got'"
fi
for path in "${installed[@]}"; do
  check "installed on the machine: /$path is the package's" cmp "$debroot/$path" "/$path"
done
if LC_ALL=C ldd /usr/bin/mirvo | grep -q 'not found'; then
  fail "installed: /usr/bin/mirvo finds all its libraries"
  LC_ALL=C ldd /usr/bin/mirvo | grep 'not found' | sed 's/^/    /'
else
  pass "installed: /usr/bin/mirvo finds all its libraries"
fi

# The desktop database and the MIME cache, refreshed by the triggers of desktop-file-utils
# and shared-mime-info, are what update-desktop-database and update-mime-database make from
# the files now installed: the same as a fresh build of each from a copy of the folders.
# sorted_cache FILE: the cache's lines with each list of values sorted, in sorted order.
sorted_cache() {
  awk -F= '/=/ { n = split($2, v, ";"); s = "";
                 for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
                 for (i = 1; i <= n; i++) if (v[i] != "") s = s v[i] ";"; print $1 "=" s; next } { print }' "$1" |
    LC_ALL=C sort
}
caches_consistent() { # caches_consistent LABEL
  local label=$1 fresh=$work/fresh-$1 f
  rm -rf "$fresh" && mkdir -p "$fresh/mime"
  cp -r /usr/share/applications "$fresh/applications"
  rm -f "$fresh/applications/mimeinfo.cache"
  update-desktop-database "$fresh/applications" >/dev/null 2>&1 || true
  if diff <(sorted_cache /usr/share/applications/mimeinfo.cache) \
    <(sorted_cache "$fresh/applications/mimeinfo.cache") >"$work/cache.diff" 2>&1; then
    pass "$label: the desktop database matches the installed desktop entries"
  else
    fail "$label: the desktop database does not match the installed desktop entries"
    head -n 10 "$work/cache.diff" | sed 's/^/    /'
  fi
  cp -r /usr/share/mime/packages "$fresh/mime/packages"
  update-mime-database "$fresh/mime" >/dev/null 2>&1 || true
  local stale=()
  for f in globs2 subclasses aliases types magic; do
    cmp -s <(LC_ALL=C sort "/usr/share/mime/$f") <(LC_ALL=C sort "$fresh/mime/$f") || stale+=("$f")
  done
  if ((${#stale[@]} == 0)); then
    pass "$label: the MIME cache matches the installed MIME packages"
  else
    fail "$label: the MIME cache differs from the installed MIME packages in: ${stale[*]}"
  fi
}
printf '{\n  "className": "1-H",\n  "students": []\n}\n' >"$work/Sınıf-2.sinif"
system_type() {
  env -u XDG_DATA_DIRS XDG_DATA_HOME="$work/xdg-home" gio info -a standard::content-type \
    "$work/Sınıf-2.sinif" 2>&1 | sed -n 's/^ *standard::content-type: //p'
}
system_handler() {
  local h
  h=$(env -u XDG_DATA_DIRS XDG_DATA_HOME="$work/xdg-home" XDG_CONFIG_HOME="$work/xdg-config" \
    gio mime "$mime_type" 2>&1 || true)
  echo "${h%%$'\n'*}"
}
caches_consistent installed
if grep -Eq "^$mime_type=(.*;)?$app_id\.desktop;" /usr/share/applications/mimeinfo.cache; then
  pass "installed: the desktop database names $app_id.desktop for $mime_type"
else
  fail "installed: the desktop database has no $app_id.desktop for $mime_type"
fi
got=$(system_type)
if [[ $got == "$mime_type" ]]; then
  pass "installed: a .sinif file is $mime_type to the system's MIME database"
else
  fail "installed: a .sinif file is '$got' to the system's MIME database, expected $mime_type"
fi
got=$(system_handler)
if [[ $got == *"$mime_type"*": $app_id.desktop" ]]; then
  pass "installed: gio names $app_id.desktop as the default handler of $mime_type"
else
  fail "installed: gio's default handler of $mime_type: '$got'"
fi

# The fonts the page draws with: Noto Color Emoji, and a text font of the package's
# dependencies with every Turkish letter (Ç ç Ğ ğ I ı İ i Ö ö Ş ş Ü ü).
if fc-list ':family=Noto Color Emoji' file | grep -q .; then
  pass "installed: fontconfig has Noto Color Emoji"
else
  fail "installed: fontconfig has no Noto Color Emoji"
fi
turkish_charset="c7 e7 11e 11f 49 131 130 69 d6 f6 15e 15f dc fc"
fc-list ":charset=$turkish_charset" file | sed 's/: *$//' | LC_ALL=C sort -u >"$work/turkish-fonts"
for pkg in $text_fonts; do
  if dpkg-query -L "$pkg" 2>/dev/null | LC_ALL=C sort -u | comm -12 - "$work/turkish-fonts" |
    grep -q .; then
    pass "installed: $pkg has a font with every Turkish letter"
  else
    fail "installed: $pkg has no font with every Turkish letter"
  fi
done

# ---- Start the installed program -----------------------------------------------------------

# run_window LABEL HOW TARGET [SHOT]: starts Mirvo under its own Xvfb server with a scratch
# home, through packaging-window.sh, and counts that helper's PASS and FAIL lines.
run_window() {
  local label=$1 how=$2 target=$3 shot=${4:-} home rc=0 n
  home=$(mktemp -d "$work/home.XXXXXX")
  env -u XDG_DATA_DIRS HOME="$home" XDG_DATA_HOME="$home/.local/share" \
    XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
    NO_AT_BRIDGE=1 GDK_BACKEND=x11 \
    xvfb-run -a -s "-screen 0 1600x1000x24" \
    bash "$here/packaging-window.sh" "$label" "$app_id" "$how" "$target" ${shot:+"$shot"} \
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
shots=${MIRVO_ARTIFACTS:-$work/artifacts}/packaging
mkdir -p "$shots"
run_window "installed, from the desktop entry" desktop "/usr/share/applications/$app_id.desktop"
run_window "installed, /usr/bin/mirvo" exec /usr/bin/mirvo "$shots/installed-toolbar.png"

# ---- Removed again -------------------------------------------------------------------------

installed_here=0
if "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove "${apt_opts[@]}" mirvo \
  >"$work/apt-remove.out" 2>&1; then
  pass "apt-get remove mirvo removes the package"
else
  fail "apt-get remove mirvo removes the package"
  sed 's/^/    /' "$work/apt-remove.out"
fi
got=$(dpkg-query -W -f='${Status}' mirvo 2>/dev/null || true)
if [[ -z $got || $got == *" not-installed" ]]; then
  pass "dpkg: mirvo is not installed any more (nothing left, not even configuration)"
else
  fail "dpkg: mirvo's status after removal is '$got'"
fi
left=()
for path in "${installed[@]}"; do
  [[ -e /$path ]] && left+=("/$path")
done
if ((${#left[@]} == 0)); then
  pass "removed: none of the package's files is left"
else
  fail "removed: files left behind: ${left[*]}"
fi
caches_consistent removed
if grep -q "$app_id\.desktop" /usr/share/applications/mimeinfo.cache; then
  fail "removed: the desktop database still names $app_id.desktop"
else
  pass "removed: the desktop database no longer names $app_id.desktop"
fi
got=$(system_type)
if [[ $got != "$mime_type" ]]; then
  pass "removed: a .sinif file is no longer $mime_type to the system ($got)"
else
  fail "removed: a .sinif file is still $mime_type to the system's MIME database"
fi

finish
