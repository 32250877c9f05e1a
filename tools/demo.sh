#!/usr/bin/env bash
# `make demo`: makes a prefix of its own under BUILD/demo and shows the suite working in it.
set -euo pipefail
build=${1:-build}
bin="$build/bin"
prefix="$build/demo/prefix"
rm -rf "$build/demo"
mkdir -p "$prefix/music/Best Of"
cat > "$prefix/wavedesk.ini" <<'INI'
; The demo prefix: drive D holds the music, drive E is a small removable disk.
[drives]
d = music, fixed
e = stick, removable, 64M
INI
mkdir -p "$prefix/stick"
printf 'demo' > "$prefix/music/Best Of/Track One.MP3"
printf 'demo' > "$prefix/music/Best Of/track two.mp3"
export WAVEDESK_PREFIX="$prefix"

echo "== The prefix"
"$bin/wdprefix" show
echo
echo "== Windows-style paths resolve without regard to case"
"$bin/wdprefix" resolve 'd:\BEST OF\TRACK ONE.mp3' 'c:\windows\temp\qmx_mp00.tmp' 'e:\'
echo
echo "== Listing d:\\best of\\*.mp3"
"$bin/wdprefix" list 'd:\best of\*.mp3'
echo
echo "== The job worker: jobctl starts it, sends a stop and follows the status"
"$bin/jobctl" send command stop
echo
echo "== A 10-second WAV made by wavtone, encoded to MP3 and decoded back through the worker"
"$bin/wavtone" "$prefix/drive_c/tone.wav" 10
"$bin/jobctl" encode 'c:\tone.wav' 'c:\tone.mp3' --bitrate 160
"$bin/jobctl" decode 'c:\tone.mp3' 'c:\tone-back.wav'
ls -l "$prefix/drive_c" | grep tone
echo
echo "== The status message it keeps reporting"
"$bin/jobctl" status
echo
echo "== jobctl end: the worker ends and leaves the command slot cleared"
"$bin/jobctl" end
"$bin/jobctl" slot 0 | cut -c1-60
echo
echo "== The picture transition of imgblend.so: six frames from an evening sky to coloured bands"
"$bin/blendframes" "$build/demo/blend" --frames 6
echo
echo "== The small controls through ctlhost, as the host drives them (previews in $build/demo/controls)"
shots="$(cd "$build/demo" && pwd)/controls"
mkdir -p "$shots" "$prefix/drive_c/pictures" "$prefix/drive_c/Program Files/Wavedesk/radio"
ffmpeg -loglevel error -y -i "$build/demo/blend/frame-05.png" "$prefix/drive_c/pictures/Cover.JPG"
printf 'notes' > "$prefix/drive_c/pictures/about.txt"
printf '<html><body>Radio</body></html>' > "$prefix/drive_c/Program Files/Wavedesk/radio/index.html"
env -u DISPLAY -u WAYLAND_DISPLAY "$bin/ctlhost" --virtual-clock <<CTL
create text sv_text sv_text1
set text Typ Cover
set text Name Text1
var set Cover Text1 BgColor 0xD0F0FF
call text onEngine ""
var set Cover Text1 Textbuffertext "{\\\\rtf1\\\\ansi{\\\\fonttbl{\\\\f0 Arial;}}\\\\f0\\\\fs36 Best \\\\b Of\\\\b0\\\\par\\\\fs24\\\\i the polled text\\\\i0}"
pump 400
set text SelStart 5
set text SelLength 2
answer font "DejaVu Serif" 36 bold italic underline plain 0x0000C0
call text onChangeFont
preview text $shots/text.png
create picture sv_image1 sv_image
resize picture 160 120
call picture onSetPicture "c:\\\\pictures"
call picture onVisible true
preview picture $shots/picture.png
create colour sv_farbwahl sv_farbwahl1
set colour Typ Cover
set colour Name Farbe
call colour onSetColor 0x00A5FF
answer color 0x8000FF
call colour onSelectColor ""
var writes
resize colour 60 40
preview colour $shots/colour.png
create radio sv_radio sv_radio
set radio Typ Radio
set radio Name Main
var set Szene S_Main ProgramPath "c:\\\\Program Files\\\\Wavedesk\\\\"
var set Radio Main Url "radio\\\\index.html"
call radio onVisible true
call radio gehezu "http://radio.example/stream"
navigations radio
quit
CTL
ls "$shots"
echo
echo "== The cover designer: booklet, inlay and label designed, saved, printed to PDF and previewed"
tools/demo_cover.sh "$build" "$prefix"
echo
echo "== The suite installed in c:\\Program Files\\Sonvia: the launcher in lang\\, the uninstaller in Deinst\\"
suite="$prefix/drive_c/Program Files/Sonvia"
mkdir -p "$suite/lang" "$suite/Deinst" "$suite/db/scripts/burn" "$suite/cache" "$prefix/drive_c/windows/system"
cp data/language/langinfo data/language/*.png "$suite/lang/"
cp "$bin/language" "$suite/lang/"
cp data/Deinstaller/files.lst data/Deinstaller/install.log "$suite/Deinst/"
# The sample script ends by starting deinst.bat; here it is started by hand, so that it can be shown first.
sed '/^#EXECUTE_PROGRAM_END/,/^#/{/^#LANGUAGES/!d}' data/Deinstaller/detext > "$suite/Deinst/detext"
cp "$bin/Deinstaller" "$suite/Deinst/"
for lang in de en fr; do printf 'texts %s' $lang > "$suite/lang/texte.$lang"; done
for digit in 1 2 3; do
  for file in language workmodel.pyc Sonvia.hlp; do printf '%s' "$digit$file" > "$suite/lang/$digit$file"; done
done
for program in loader wavedesk stopsuite; do
  printf '#!/bin/sh\necho "%s started in $(pwd) with [$*]" >> "%s/started.log"\n' $program "$(cd "$prefix" && pwd)" \
    > "$suite/$program"
  chmod +x "$suite/$program"
done
printf 'x' > "$suite/db/scripts/burn/workmodel.pyc"
printf 'x' > "$suite/cache/cover.png"
printf 'x' > "$prefix/drive_c/windows/system/qmx_kom.dll"
groups="$prefix/drive_c/windows/Start Menu/Programs/Sonvia Wavedesk"
mkdir -p "$groups"
printf '[Desktop Entry]\nType=Application\nName=Sonvia Wavedesk\nExec=c:\\Program Files\\Sonvia\\lang\\language\n' \
  > "$groups/Sonvia Wavedesk.desktop"
printf 'my own notes' > "$suite/cache/my notes.txt"   # the user's, in a folder the script removes
(cd "$prefix/drive_c" && find "Program Files/Sonvia" windows/Start\ Menu | sort)
echo
echo "== language: no language chosen yet and no display, so the flag window cannot show (status 2)"
env -u DISPLAY "$suite/lang/language" || echo "status $?"
echo "== language m with a display: a click on the French flag installs the French files and starts the host"
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  Xvfb -displayfd 5 -screen 0 800x600x24 -nolisten tcp 5>"$build/demo/display" 2>/dev/null &
  xvfb=$!
  for i in $(seq 50); do [ -s "$build/demo/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$build/demo/display")"
  "$suite/lang/language" m &
  launcher=$!
  window=$(timeout 10 xdotool search --sync --name 'Wavedesk - Sprache' | head -1)
  xdotool mousemove --window "$window" 324 160 click 1
  wait $launcher && echo "language ended with status 0"
  kill $xvfb
  unset DISPLAY
  sleep 0.2
  cat "$prefix/started.log"
  echo "texte.txt now holds: $(cat "$suite/texte.txt")"
fi
echo "== language with a language chosen: the loader starts at once, no window needed"
printf '3\r\n' > "$prefix/drive_c/windows/sonvialang.txt"
env -u DISPLAY "$suite/lang/language"
sleep 0.3
tail -1 "$prefix/started.log"
echo
echo "== Deinstaller, its two questions answered through WAVEDESK_ANSWERS"
env -u DISPLAY WAVEDESK_ANSWERS=yes,ok WAVEDESK_LANGID=0x0409 "$suite/Deinst/Deinstaller"
echo "-- the deinst.bat it wrote for what it could not remove itself:"
tr -d '\r' < "$suite/Deinst/deinst.bat"
echo
echo "-- deinst.bat run by wdbatch, the runner behind the shell's open of a .bat file"
"$bin/wdbatch" "$suite/Deinst/deinst.bat"
echo "-- what is left of the suite: only what the user put there"
(cd "$prefix/drive_c" && find "Program Files/Sonvia" windows/Start\ Menu | sort)
echo
echo "== An audio CD: a WAV and an MP3 crossfaded over 3 seconds, burnt twice on the image writer"
mkdir -p "$prefix/writer"
cat >> "$prefix/wavedesk.ini" <<'INI'
[writer]
folder = writer
capacity = 80
INI
echo 1 > "$prefix/writer/blanks"   # one blank disc in the writer; the second copy waits for another
"$bin/wavtone" "$prefix/drive_c/first.wav" 12 440
"$bin/wavtone" "$prefix/drive_c/second.wav" 12 660
lame --quiet "$prefix/drive_c/second.wav" "$prefix/drive_c/second.mp3"
printf 'c:\\first.wav\r\nFirst Light\r\n4\r\n3000\r\n500\r\nc:\\second.mp3\r\nSecond Wind\r\n1\r\n0\r\n0\r\n' \
  > "$prefix/drive_c/disc.lst"
( sleep 6; echo 1 > "$prefix/writer/blanks" ) &   # the user puts in the next blank
"$bin/jobctl" burnaudio 'c:\disc.lst' --copies 2 --cdtext --title 'Demo Disc'
wait
echo
echo "== The written disc as cd-info reads it"
cd-info --no-header --no-device-info "$prefix/writer/disc001.cue" | grep -E 'audio|leadout|TITLE|CD-TEXT'
echo
echo "== A data disc: three files in two folders, one of them an MP3, burnt on the fly"
mkdir -p "$prefix/drive_c/docs/Fotos"
printf 'Wavedesk demo disc\r\n' > "$prefix/drive_c/docs/liesmich.txt"
head -c 200000 /dev/urandom > "$prefix/drive_c/docs/Fotos/Strand.jpg"
printf 'c:\\docs\\liesmich.txt\r\n\r\nc:\\docs\\Fotos\\Strand.jpg\r\n\\Bilder\\Urlaub\r\nc:\\second.mp3\r\n\\Musik\r\n' \
  > "$prefix/drive_c/data.lst"
echo 1 > "$prefix/writer/blanks"
"$bin/jobctl" burniso 'c:\data.lst' --onfly --title 'Demo Daten'
echo
echo "== The data disc as isoinfo lists it (Joliet names), and its files extracted byte for byte"
isoinfo -J -l -i "$prefix/writer/disc003.iso" | grep -E '^Directory|[0-9] [A-Za-z]'
mkdir -p "$build/demo/extracted"
xorriso -osirrox on -indev "$prefix/writer/disc003.iso" -extract / "$build/demo/extracted" 2>/dev/null
cmp "$build/demo/extracted/Bilder/Urlaub/Strand.jpg" "$prefix/drive_c/docs/Fotos/Strand.jpg" && echo "Strand.jpg: identical"
cmp "$build/demo/extracted/Musik/second.mp3" "$prefix/drive_c/second.mp3" && echo "second.mp3: identical"
echo
echo "== A disc copy: the audio disc just written is the source disc in drive F, copied once"
"$bin/jobctl" end > /dev/null   # the worker reads wavedesk.ini when it starts
sed -i 's|^\[drives\]$|[drives]\nf = writer/disc001.cue, cdrom|' "$prefix/wavedesk.ini"
echo 1 > "$prefix/writer/blanks"
"$bin/jobctl" cdcopy
cmp "$prefix/writer/disc001.bin" "$prefix/writer/disc004.bin" && echo "disc004.bin: the source disc's tracks byte for byte"
grep TITLE "$prefix/writer/disc004.cue"
"$bin/jobctl" end
