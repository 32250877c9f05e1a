#!/usr/bin/env bash
# The cover designer in the demo prefix: a booklet, an inlay and a label designed from the demo's music
# folder through ctlhost, saved as a cover file, printed to PDF and previewed as PNG pictures.
set -euo pipefail
build=$1
prefix=$2
bin="$build/bin"
out="$build/demo"
cat >> "$prefix/wavedesk.ini" <<'INI'

[printers]
; every print a new PDF in c:\prints
Cover PDF = pdf, c:\prints\
INI
mkdir -p "$prefix/drive_c/prints" "$prefix/drive_c/covers"
# The album's picture, beside its music.
ffmpeg -v error -y -f lavfi -i "gradients=s=1200x1200:c0=0x203060:c1=0xd08040:x0=0:y0=0:x1=1200:y1=1200" \
  -frames:v 1 "$prefix/music/Best Of/folder.jpg" 2>/dev/null ||
  ffmpeg -v error -y -f lavfi -i testsrc2=size=1200x1200 -frames:v 1 "$prefix/music/Best Of/folder.jpg"

# The album title and its tracks as the music folder names them.
album="Best Of"
tracks=""
n=0
for track in "$prefix/music/$album"/*.[mM][pP]3; do
  n=$((n + 1))
  name=$(basename "$track")
  tracks+="$n. ${name%.*}\\\\par "
done
front="{\\\\rtf1\\\\ansi{\\\\fonttbl{\\\\f0 DejaVu Sans;}}{\\\\colortbl ;\\\\red255\\\\green255\\\\blue255;}\\\\pard\\\\qc\\\\f0\\\\fs72\\\\b\\\\cf1 $album\\\\b0\\\\par\\\\fs28 Wavedesk demo\\\\par}"
back="{\\\\rtf1\\\\ansi{\\\\fonttbl{\\\\f0 DejaVu Sans;}}\\\\pard\\\\f0\\\\fs32\\\\b $album\\\\b0\\\\par\\\\fs24 $tracks}"
top="{\\\\rtf1\\\\ansi{\\\\fonttbl{\\\\f0 DejaVu Sans;}}\\\\pard\\\\qc\\\\f0\\\\fs44\\\\b $album\\\\par}"
bottom="{\\\\rtf1\\\\ansi{\\\\fonttbl{\\\\f0 DejaVu Sans;}}\\\\pard\\\\qc\\\\f0\\\\fs24 $n tracks\\\\par}"

# Clicks land in the middle of a text area: twips from the preview's corner at 15 twips per pixel.
# Only what is not "ok" is shown.
"$bin/ctlhost" --prefix "$prefix" <<SCRIPT | { grep -v '^ok' || true; }
create cover sv_druck DruckCtrl
set cover Typ Druck
set cover Name Cover
var set Szene S_Main ProgramPath "c:\\\\wavedesk\\\\"
var set Druck Cover Width 460
var set Druck Cover Height 360
resize cover 460 360
call cover onEngine new
call cover onSetBackgroundColor 0x603020
call cover BildEinfügen "d:\\\\$album\\\\folder.jpg"
mouse cover down 3300 2625
call cover onInsertText "$front"
mouse cover down 3300 2625
call cover onSetzeSzene inlay
call cover onSetBackgroundColor 0xE0F0FF
mouse cover down 3300 2625
call cover onInsertText "$back"
mouse cover down 240 2625
call cover onInsertText "$album - Wavedesk demo"
mouse cover down 240 2625
call cover onSetzeSzene label
call cover BildEinfügen "d:\\\\$album\\\\folder.jpg"
mouse cover down 3300 900
call cover onInsertText "$top"
mouse cover down 3300 900
mouse cover down 3300 4300
call cover onInsertText "$bottom"
mouse cover down 3300 4300
answer save c:\\\\covers\\\\best-of
call cover onSaveCover true
var set Druck Cover XOffset 1
var set Druck Cover YOffset 1.5
call cover onSetzeSzene booklet
call cover onPrint x
preview cover "$out/cover-booklet.png"
call cover onSetzeSzene inlay
call cover onPrint x
preview cover "$out/cover-inlay.png"
call cover onSetzeSzene label
call cover onPrint x
preview cover "$out/cover-label.png"
quit
SCRIPT
echo
echo "== The cover file, its first lines"
head -c 600 "$prefix/drive_c/covers/best-of.svc" | tr -d '\r' | cut -c1-100 | head -16
echo
echo "== Printed: one PDF per part, A4 at true size"
for pdf in "$prefix/drive_c/prints"/*.pdf; do
  printf '%s  ' "$(basename "$pdf")"
  pdfinfo "$pdf" 2>/dev/null | grep 'Page size' || echo
done
echo
echo "== Previews: $out/cover-booklet.png, $out/cover-inlay.png, $out/cover-label.png"
