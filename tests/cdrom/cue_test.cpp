/*
 * Checks two readers of cue sheet text. cueFileNames collects the name given on each FILE line.
 * rawDataFile names the single file only when the whole sheet describes one raw-sector image.
 */
#include <gtest/gtest.h>

#include "outside/cdrom/cue.h"

namespace {

TEST(CueFileNames, ReadsQuotedAndBareNamesOfEveryFileLine) {
  struct Case {
    const char* sheet;
    std::vector<std::string> names;
  } cases[] = {
      {"FILE \"My Album (disc 1).bin\" BINARY\r\n  TRACK 01 AUDIO\r\n", {"My Album (disc 1).bin"}},
      {"file album.bin binary\n", {"album.bin"}},
      {"\tFILE\tone.bin BINARY\nTRACK 01 AUDIO\nFILE \"two.wav\" WAVE\n", {"one.bin", "two.wav"}},
      {"FILE \"unclosed.bin BINARY\n", {"unclosed.bin BINARY"}},
      {"FILENAME x.bin BINARY\nREM FILE y.bin\nFILE \"\" BINARY\n", {}},
  };
  // The cases cover a quoted name with blanks, lowercase keywords with a bare name, and tab
  // separators. They also cover an unclosed quote that runs to the line's end, and lines that are
  // not FILE lines or name nothing.
  for (const Case& c : cases) EXPECT_EQ(cdrom::cueFileNames(c.sheet), c.names) << c.sheet;
}

TEST(CueRawDataFile, NamesTheOneFileOnlyWhenItHoldsEveryTrackAsRawSectors) {
  const char* kRaw = "FILE \"a b.bin\" BINARY\r\n  TRACK 01 AUDIO\r\n  INDEX 01 00:00:00\r\n"
                     "  TRACK 02 MODE1/2352\r\n  INDEX 00 00:02:00\r\n  INDEX 01 00:04:00\r\n"
                     "  TRACK 03 mode2/2352\r\n  INDEX 01 00:06:00\r\n";
  // Only a single BINARY file with AUDIO, MODE1/2352 or MODE2/2352 tracks qualifies, with keywords
  // in any case and INDEX 00 allowed. WAVE or MOTOROLA files, 2048-byte sectors, PREGAP, POSTGAP,
  // no track or no type give nothing.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {kRaw, "a b.bin"},
      {"file x.bin binary\ntrack 01 audio\n", "x.bin"},
      {"FILE a.bin BINARY\nTRACK 01 AUDIO\nFILE b.bin BINARY\nTRACK 02 AUDIO\n", {}},  // two files
      {"FILE a.wav WAVE\nTRACK 01 AUDIO\n", {}},
      {"FILE a.bin MOTOROLA\nTRACK 01 AUDIO\n", {}},  // samples in the other byte order
      {"FILE a.bin BINARY\nTRACK 01 MODE1/2048\n", {}},
      {"FILE a.bin BINARY\nTRACK 01 AUDIO\nPREGAP 00:02:00\nINDEX 01 00:00:00\n", {}},
      {"FILE a.bin BINARY\nTRACK 01 AUDIO\nPOSTGAP 00:02:00\n", {}},
      {"FILE a.bin BINARY\n", {}},  // no track
      {"FILE \"a.bin\"\nTRACK 01 AUDIO\n", {}},  // no type
  };
  for (const auto& [sheet, file] : cases) EXPECT_EQ(cdrom::rawDataFile(sheet), file) << sheet;
}

}  // namespace
