// Data discs and disc copies of the image writer, checked with the peer tools that read ISO images and
// with our own CD layer reading the copies back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "outside/bwdll/image_writer.h"
#include "outside/bwdll/iso_image.h"
#include "outside/cdrom/raw_disc.h"
#include "tests/support/temp_prefix.h"

namespace {

namespace fs = std::filesystem;
using bwdll::ImageWriter;
using testsupport::TempPrefix;

std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string pattern(size_t bytes, uint8_t seed) {
  std::string text(bytes, '\0');
  for (size_t i = 0; i < bytes; ++i) text[i] = static_cast<char>(seed + i * 13 + i / 251);
  return text;
}

// Every regular file below a folder, by relative path, with its bytes.
std::map<std::string, std::string> treeOf(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = readAll(entry.path());
  return files;
}

int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

std::string output(const std::string& command) {
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    ::pclose(pipe);
  }
  return text;
}

bwdll::Message finish(ImageWriter& engine) {
  for (int i = 0; i < 4000 && engine.message() == bwdll::kNothingNew; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return engine.message();
}

class DataDiscTest : public ::testing::Test {
 protected:
  DataDiscTest() : prefix_("[writer]\nfolder = c:\\writer\\\ncapacity = 74\n") {}

  fs::path writer() const { return prefix_.driveC() / "writer"; }
  fs::path work() const { return prefix_.driveC() / "work"; }
  fs::path staging() const { return work() / "isoimg"; }
  void setBlanks(const std::string& text) { TempPrefix::touch(writer() / "blanks", text); }

  bwdll::IsoJob job(bool onTheFly) const {
    bwdll::IsoJob job;
    job.workFolder = "c:\\work";
    job.stagingFolder = "c:\\work\\isoimg";
    job.onTheFly = onTheFly;
    job.title = "Urlaub 2026 (Fotos)";
    return job;
  }

  // A tree with nested folders, names ISO 9660 does not allow, an empty file, files of a few blocks and a
  // file with two names.
  void stage() {
    TempPrefix::touch(staging() / "readme.txt", "hello\r\n");
    TempPrefix::touch(staging() / "Music" / "Live" / "Café del Mar; take #2.mp3", pattern(50000, 3));
    TempPrefix::touch(staging() / "Music" / "a very long file name that no short name scheme keeps.wav",
                      pattern(4096 * 3 + 1, 9));
    TempPrefix::touch(staging() / "Empty" / "nothing.dat", "");
    // Whole blocks without padding, and a second name of the same file, whose bytes the disc holds once.
    TempPrefix::touch(staging() / "Music" / "blocks.bin", pattern(4096, 5));
    fs::remove(staging() / "Empty" / "same blocks.bin");
    fs::create_hard_link(staging() / "Music" / "blocks.bin", staging() / "Empty" / "same blocks.bin");
    // A date in the past that the disc must keep.
    const struct timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimes((staging() / "readme.txt").c_str(), times);
  }

  TempPrefix prefix_;
};

// The image as the peer tools see it: its Joliet listing names every staged file with its size, and
// the files extracted from it are the staged ones byte for byte, with their dates.
void expectImageHoldsTree(const fs::path& image, const fs::path& tree) {
  const std::string listing = output("isoinfo -J -l -i '" + image.string() + "' 2>/dev/null");
  EXPECT_NE(listing.find("readme.txt"), std::string::npos) << listing;
  EXPECT_NE(listing.find("a very long file name that no short name scheme keeps.wav"), std::string::npos);
  EXPECT_NE(listing.find("12289"), std::string::npos);  // the size of that file
  const fs::path extracted = image.parent_path() / "extracted";
  ASSERT_EQ(run("xorriso -osirrox on -indev '" + image.string() + "' -extract / '" + extracted.string() + "'"), 0);
  EXPECT_EQ(treeOf(extracted), treeOf(tree));
  struct stat info {};
  ASSERT_EQ(::stat((extracted / "readme.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtime, 1000000000);
  fs::remove_all(extracted);
}

TEST(IsoVolumeId, KeepsWhatIso9660AllowsAndMapsTheRest) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Urlaub 2026", "URLAUB_2026"},
      {"", "CDROM"},
      {"caf\xE9-mix", "CAF__MIX"},
      {std::string(40, 'a'), std::string(32, 'A')},
  };
  for (const auto& [title, id] : cases) EXPECT_EQ(bwdll::isoVolumeId(title), id) << title;
}

TEST_F(DataDiscTest, WithoutOnTheFlyTheImageComesFirstAndEveryFurtherPassWritesItToADisc) {
  stage();
  setBlanks("0\n");
  ImageWriter engine;
  // The image pass needs no blank and takes none.
  ASSERT_TRUE(engine.recordIsoFirst(job(false)));
  ASSERT_EQ(finish(engine), bwdll::kPassFinished);
  EXPECT_EQ(engine.progress(), 1000);
  ASSERT_TRUE(fs::exists(work() / "image.iso"));
  EXPECT_FALSE(fs::exists(writer() / "disc001.iso"));
  // Without a blank the disc pass does not start.
  EXPECT_FALSE(engine.recordIsoNext());

  setBlanks("2\n");
  for (int disc = 1; disc <= 2; ++disc) {
    ASSERT_TRUE(engine.recordIsoNext());
    ASSERT_EQ(finish(engine), bwdll::kPassFinished);
  }
  EXPECT_EQ(readAll(writer() / "blanks"), "0\n");
  EXPECT_EQ(readAll(writer() / "disc001.iso"), readAll(work() / "image.iso"));
  EXPECT_EQ(readAll(writer() / "disc002.iso"), readAll(work() / "image.iso"));
  expectImageHoldsTree(writer() / "disc001.iso", staging());
  EXPECT_NE(output("isoinfo -d -i '" + (writer() / "disc001.iso").string() + "'").find("Volume id: URLAUB_2026__FOTOS_"),
            std::string::npos);
}

// The first disc may share the working image's bytes; a change to them through the disc's name must not
// reach the next disc, and the disc outlives the working folder.
TEST_F(DataDiscTest, AnImageChangedThroughTheFirstDiscIsNotCopiedToTheNext) {
  stage();
  setBlanks("2\n");
  ImageWriter engine;
  ASSERT_TRUE(engine.recordIsoFirst(job(false)));
  ASSERT_EQ(finish(engine), bwdll::kPassFinished);
  const struct timeval past[2] = {{1000000000, 0}, {1000000000, 0}};
  ::utimes((work() / "image.iso").c_str(), past);  // so that a write within the same clock tick shows
  const std::string image = readAll(work() / "image.iso");
  ASSERT_TRUE(engine.recordIsoNext());
  ASSERT_EQ(finish(engine), bwdll::kPassFinished);
  std::fstream(writer() / "disc001.iso", std::ios::in | std::ios::out | std::ios::binary) << "x";
  EXPECT_FALSE(engine.recordIsoNext());
  EXPECT_FALSE(fs::exists(writer() / "disc002.iso"));
  EXPECT_FALSE(fs::exists(writer() / "disc002.iso.partial"));
  fs::remove_all(work());
  EXPECT_EQ(readAll(writer() / "disc001.iso").size(), image.size());
}

TEST_F(DataDiscTest, OnTheFlyEveryPassWritesADiscFromTheTree) {
  stage();
  setBlanks("2\n");
  ImageWriter engine;
  ASSERT_TRUE(engine.recordIsoFirst(job(true)));
  ASSERT_EQ(finish(engine), bwdll::kPassFinished);
  EXPECT_FALSE(fs::exists(work() / "image.iso"));
  ASSERT_TRUE(engine.recordIsoNext());
  ASSERT_EQ(finish(engine), bwdll::kPassFinished);
  expectImageHoldsTree(writer() / "disc002.iso", staging());
  // No blank left: the next disc is refused, and nothing is reserved for it.
  EXPECT_FALSE(engine.recordIsoNext());
  EXPECT_FALSE(fs::exists(writer() / "disc003.iso.partial"));
}

TEST_F(DataDiscTest, RefusesATreeThatDoesNotFitOrCannotBeRead) {
  setBlanks("1\n");
  ImageWriter engine;
  // No staging folder at all.
  EXPECT_FALSE(engine.recordIsoFirst(job(true)));
  // A 700 MB file (sparse, so the test stays small) does not fit a 74-minute disc.
  fs::create_directories(staging());
  { std::ofstream(staging() / "big.bin", std::ios::binary); }
  fs::resize_file(staging() / "big.bin", 700ull << 20);
  EXPECT_FALSE(engine.recordIsoFirst(job(false)));
  EXPECT_FALSE(engine.recordIsoFirst(job(true)));
  EXPECT_EQ(readAll(writer() / "blanks"), "1\n");
  EXPECT_FALSE(fs::exists(work() / "image.iso"));
}

TEST_F(DataDiscTest, FilesThatVanishBeforeTheyAreWrittenFailTheImage) {
  // Enough data that the image is still being made when the files go.
  for (int i = 0; i < 8; ++i) TempPrefix::touch(staging() / ("part" + std::to_string(i) + ".dat"), pattern(2 << 20, 7));
  auto stream = bwdll::IsoImageStream::open(staging(), "x");
  ASSERT_TRUE(stream);
  fs::remove_all(staging());
  std::vector<uint8_t> block(1 << 20);
  ssize_t n = 0;
  while ((n = stream->read(block.data(), block.size())) > 0) {
  }
  EXPECT_EQ(n, -1);
}

// A staged file may be a second name of a user's file, so a change to it after the image began must not
// reach a disc unnoticed: in the middle of an image, or between two discs made on the fly.
TEST_F(DataDiscTest, AFileChangedAfterTheImageBeganFailsIt) {
  stage();
  auto stream = bwdll::IsoImageStream::open(staging(), "x");
  ASSERT_TRUE(stream);
  TempPrefix::touch(staging() / "readme.txt", "HELLO\r\n");  // same size, new bytes, a new date
  std::vector<uint8_t> block(1 << 20);
  ssize_t n = 0;
  while ((n = stream->read(block.data(), block.size())) > 0) {
  }
  EXPECT_EQ(n, -1);

  stage();
  setBlanks("2\n");
  ImageWriter engine;
  ASSERT_TRUE(engine.recordIsoFirst(job(true)));
  ASSERT_EQ(finish(engine), bwdll::kPassFinished);
  TempPrefix::touch(staging() / "readme.txt", "HELLO\r\n");
  EXPECT_FALSE(engine.recordIsoNext());
  EXPECT_FALSE(fs::exists(writer() / "disc002.iso"));
  EXPECT_FALSE(fs::exists(writer() / "disc002.iso.partial"));
}

TEST_F(DataDiscTest, StopRemovesTheUnfinishedDisc) {
  stage();
  setBlanks("1\n");
  ImageWriter engine;
  bwdll::IsoJob slow = job(true);
  slow.speed = 1;
  ASSERT_TRUE(engine.recordIsoFirst(slow));
  engine.stop();
  EXPECT_EQ(engine.message(), bwdll::kNothingNew);
  EXPECT_TRUE(fs::is_empty(writer()) || fs::directory_iterator(writer())->path().filename() == "blanks");
}

// A source disc with CD-Text: an audio track, a data track, and an audio track that ends mid-file.
class DiscCopyTest : public DataDiscTest {
 protected:
  fs::path discs() const { return prefix_.root() / "discs"; }

  void makeSource(size_t binBytes = 0) {
    std::string bin = pattern(300 * 2352, 1) + pattern(200 * 2352, 2) + pattern(150 * 2352, 3);
    if (binBytes != 0) bin.resize(binBytes);
    TempPrefix::touch(discs() / "src.bin", bin);
    TempPrefix::touch(discs() / "src.cue",
                      "PERFORMER \"The Band\"\r\nTITLE \"Live Disc\"\r\nFILE \"src.bin\" BINARY\r\n"
                      "  TRACK 01 AUDIO\r\n    TITLE \"Opening\"\r\n    INDEX 01 00:00:00\r\n"
                      "  TRACK 02 MODE1/2352\r\n    INDEX 01 00:04:00\r\n"
                      "  TRACK 03 AUDIO\r\n    TITLE \"Encore\"\r\n    INDEX 01 00:06:50\r\n");
    prefix_.writeIni("[writer]\nfolder = c:\\writer\\\n[drives]\ne = discs/src.cue, cdrom\n");
  }
};

TEST_F(DiscCopyTest, TheReadPassTakesTheDiscAndEachWritePassPutsItOnADiscTrackForTrack) {
  makeSource();
  setBlanks("1\n");
  ImageWriter engine;
  ASSERT_TRUE(engine.copyFirst("c:\\work", false, bwdll::kFullSpeed));
  EXPECT_FALSE(engine.writingTracks());  // reading, not writing
  ASSERT_EQ(finish(engine), bwdll::kPassFinished);
  EXPECT_FALSE(fs::exists(work() / "copy.bin")) << "an image that holds the disc as it is is not copied twice";
  EXPECT_EQ(readAll(writer() / "blanks"), "1\n");

  ASSERT_TRUE(engine.copyNext());
  ASSERT_EQ(finish(engine), bwdll::kPassFinished);
  EXPECT_EQ(readAll(writer() / "disc001.bin"), readAll(discs() / "src.bin"));
  EXPECT_FALSE(engine.copyNext());  // no blank left

  auto copy = cdrom::RawDisc::open(writer() / "disc001.cue");
  auto source = cdrom::RawDisc::open(discs() / "src.cue");
  ASSERT_TRUE(copy && source);
  EXPECT_EQ(copy->layout().title, "Live Disc");
  EXPECT_EQ(copy->layout().performer, "The Band");
  ASSERT_EQ(copy->layout().tracks.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const cdrom::RawTrack& a = source->layout().tracks[i];
    const cdrom::RawTrack& b = copy->layout().tracks[i];
    EXPECT_EQ(b.kind, a.kind);
    EXPECT_EQ(b.title, a.title);
    ASSERT_EQ(b.sectors, a.sectors);
    std::string left(static_cast<size_t>(a.sectors) * 2352, '\0');
    std::string right(left.size(), '\0');
    ASSERT_TRUE(source->read(a, 0, a.sectors, reinterpret_cast<uint8_t*>(left.data())));
    ASSERT_TRUE(copy->read(b, 0, b.sectors, reinterpret_cast<uint8_t*>(right.data())));
    EXPECT_TRUE(left == right) << "track " << i + 1;
  }
}

TEST_F(DiscCopyTest, NoReadableSourceDiscIsRefusedAndABrokenOneFailsCleanly) {
  ImageWriter engine;
  EXPECT_FALSE(engine.copyFirst("c:\\work", false, bwdll::kFullSpeed));  // no CD device at all
  makeSource();
  fs::remove(discs() / "src.bin");
  EXPECT_FALSE(engine.copyFirst("c:\\work", false, bwdll::kFullSpeed));  // the image's data is missing
  // A BIN cut off in the middle of the second track.
  makeSource(350 * 2352);
  if (engine.copyFirst("c:\\work", false, bwdll::kFullSpeed)) {
    EXPECT_EQ(finish(engine), bwdll::kEngineFailed);
  }
  EXPECT_FALSE(fs::exists(work() / "copy.bin"));
  EXPECT_FALSE(fs::exists(work() / "copy.bin.partial"));
  EXPECT_FALSE(engine.copyNext());
}

// The write passes copy from the source image itself, so it must still be what the read pass saw.
TEST_F(DiscCopyTest, ASourceImageChangedAfterTheReadPassWritesNoDisc) {
  const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> changes = {
      {"bytes overwritten", [](const fs::path& bin) { std::fstream(bin, std::ios::in | std::ios::out | std::ios::binary) << "x"; }},
      {"cut short", [](const fs::path& bin) { fs::resize_file(bin, 2352 * 100); }},
      {"replaced", [](const fs::path& bin) {
         TempPrefix::touch(bin.parent_path() / "new.bin", readAll(bin));
         fs::rename(bin.parent_path() / "new.bin", bin);
       }},
  };
  for (const auto& [what, change] : changes) {
    makeSource();
    // An old date, so that a write in the same clock tick as the read pass still shows.
    const struct timeval past[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimes((discs() / "src.bin").c_str(), past);
    setBlanks("1\n");
    ImageWriter engine;
    ASSERT_TRUE(engine.copyFirst("c:\\work", false, bwdll::kFullSpeed)) << what;
    ASSERT_EQ(finish(engine), bwdll::kPassFinished) << what;
    change(discs() / "src.bin");
    if (engine.copyNext()) {
      EXPECT_EQ(finish(engine), bwdll::kEngineFailed) << what;
    }
    EXPECT_FALSE(fs::exists(writer() / "disc001.bin")) << what;
    EXPECT_FALSE(fs::exists(writer() / "disc001.bin.partial")) << what;
  }
}

// The source is looked at again once a write pass has copied all of it: bytes written into it while the
// pass ran make that disc a mix of old and new, and it is not kept.
TEST_F(DiscCopyTest, ASourceImageWrittenToDuringAWritePassWritesNoDisc) {
  makeSource();
  const struct timeval past[2] = {{1000000000, 0}, {1000000000, 0}};
  ::utimes((discs() / "src.bin").c_str(), past);
  setBlanks("1\n");
  ImageWriter engine;
  ASSERT_TRUE(engine.copyFirst("c:\\work", false, 4));  // about two seconds for the write pass
  ASSERT_EQ(finish(engine), bwdll::kPassFinished);
  ASSERT_TRUE(engine.copyNext());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(engine.writingTracks()) << "the pass is still writing";
  std::fstream(discs() / "src.bin", std::ios::in | std::ios::out | std::ios::binary) << "x";
  EXPECT_EQ(finish(engine), bwdll::kEngineFailed);
  EXPECT_FALSE(fs::exists(writer() / "disc001.bin"));
  EXPECT_FALSE(fs::exists(writer() / "disc001.bin.partial"));
}

TEST_F(DiscCopyTest, SimulatedWritePassesWriteNothing) {
  makeSource();
  setBlanks("1\n");
  ImageWriter engine;
  ASSERT_TRUE(engine.copyFirst("c:\\work", true, bwdll::kFullSpeed));
  ASSERT_EQ(finish(engine), bwdll::kPassFinished);
  ASSERT_TRUE(engine.copyNext());
  ASSERT_EQ(finish(engine), bwdll::kPassFinished);
  EXPECT_FALSE(fs::exists(writer() / "disc001.bin"));
  EXPECT_EQ(readAll(writer() / "blanks"), "1\n");
}

}  // namespace

namespace {

// The libburn drive on libburn's pseudo-drive: a file that libburn writes as it would write a disc.
TEST_F(DataDiscTest, ADriveThroughLibburnWritesTheSameImageAsTheImageWriter) {
  stage();
  const fs::path disc = prefix_.root() / "drive.iso";
  prefix_.writeIni("[writer]\ndevice = stdio:" + disc.string() + "\n");
  std::unique_ptr<bwdll::Engine> drive = bwdll::makeEngine();
  ASSERT_TRUE(drive->writerReady());
  EXPECT_EQ(drive->diskStatus(), bwdll::kDiscWritable);
  EXPECT_GT(drive->freeBytes(), 0);
  ASSERT_TRUE(drive->recordIsoFirst(job(false)));
  for (int i = 0; i < 4000 && drive->message() == bwdll::kNothingNew; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(drive->message(), bwdll::kPassFinished);
  ASSERT_TRUE(drive->recordIsoNext());
  EXPECT_TRUE(drive->writingTracks());
  for (int i = 0; i < 4000 && drive->message() == bwdll::kNothingNew; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(drive->message(), bwdll::kPassFinished);
  EXPECT_EQ(drive->progress(), 1000);
  const std::string image = readAll(work() / "image.iso");
  const std::string written = readAll(disc);
  ASSERT_GE(written.size(), image.size());
  EXPECT_TRUE(written.compare(0, image.size(), image) == 0);
  EXPECT_EQ(written.find_first_not_of('\0', image.size()), std::string::npos) << "only padding follows";
  expectImageHoldsTree(disc, staging());
  EXPECT_FALSE(fs::exists(writer())) << "no image writer folder is involved";
}

}  // namespace
