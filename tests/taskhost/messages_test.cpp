/*
 * Tests the message layer of the task host: the CommandReader that turns command-slot text into a
 * JobRequest, NextLine, building status messages, parseMessage and valueOf, and the list of
 * commands that get a status. The Parser fixture connects a CommandReader to a FakeSlot and
 * records what the reader logs and the command text it shows. Each poll puts new text in the slot
 * and calls PollCommand, which returns true only when it sees a new job. The request and status
 * stay alive across the polls of one test, so every check depends on what the earlier polls left
 * behind.
 */
#include "taskhost/messages/job_table.h"
#include "taskhost/messages/messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "common/text.h"

namespace {

using taskhost::CommandReader;
using taskhost::JobRequest;
using taskhost::JobStatus;

// The body must end with its own '\r' so that "#Ende#" stands on a line of its own.
std::string framed(const std::string& body) { return "#Anfang#\r" + body + "#Ende#"; }

// A slot that hands out its text as the channel library does: text, then a NUL.
class FakeSlot {
 public:
  std::string text;
  // Counts every call of the reader, including the re-reads CommandReader makes while it checks
  // the framing.
  int reads = 0;
  bool changeEveryRead = false;

  CommandReader::SlotReader reader() {
    return [this](char* buffer) {
      ++reads;
      // Appending the read count makes each read differ from the last one, for example
      // "...#Ende#1" and then "...#Ende#2".
      std::string content = changeEveryRead ? text + std::to_string(reads) : text;
      // At most 30999 characters are copied and the NUL goes right after them, so the buffer must
      // hold 31000 bytes; the 31000-'x' case arrives as 30999 'x' followed by a NUL.
      std::memcpy(buffer, content.data(), std::min(content.size(), size_t{30999}));
      buffer[std::min(content.size(), size_t{30999})] = '\0';
    };
  }
};

class Parser : public ::testing::Test {
 protected:
  JobRequest request;
  JobStatus status;
  FakeSlot slot;
  std::vector<std::string> log;
  std::string shownCommand;
  // This member is declared after request, status, slot, log and shownCommand, and members are
  // built in declaration order, so everything the reader binds to already exists when it is built.
  CommandReader reader{request, status, slot.reader(), [this](const std::string& t) { log.push_back(t); },
                       [this](const std::string& t) { shownCommand = t; }};

  bool poll(const std::string& text) {
    slot.text = text;
    return reader.PollCommand();
  }
};

// Positions count from 1 and run up to the next '\r' or the end of the text: position 4 starts at
// 'c', position 6 is the final '\r' and gives "", and position 0 also gives "".
TEST(NextLine, TokensBetweenCarriageReturns) {
  EXPECT_EQ(taskhost::NextLine("ab\rcd\r", 1), "ab");
  EXPECT_EQ(taskhost::NextLine("ab\rcd\r", 4), "cd");
  EXPECT_EQ(taskhost::NextLine("ab\rcd\r", 6), "");
  EXPECT_EQ(taskhost::NextLine("ab\rcd", 5), "d");
  EXPECT_EQ(taskhost::NextLine("ab", 3), "");
  EXPECT_EQ(taskhost::NextLine("ab", 0), "");
}

TEST_F(Parser, FieldsFromKeysInAnyCase) {
  EXPECT_TRUE(poll("#ANFANG#\rAUFTRAGSNUMMER\r12.5\rCommand\rburnaudio\rSpeed\rMAX\rfile5\rc:\\a.wav\r"
                   "FILE007\rc:\\b.wav\rlaufwerk\rD:\rtitle\rMy CD\rdir\r  3.25abc\rcopies\rx\rquality\r2\r"
                   "unknown\rvalue\r#Ende#"));
  EXPECT_EQ(request.orderNumber, 12);  // half to even
  EXPECT_EQ(request.command, "burnaudio");
  // The speed "MAX" reads as 255, "  3.25abc" keeps only "3.25", and a copies value of "x" reads
  // as 0.
  EXPECT_EQ(request.speed, 255);
  EXPECT_EQ(request.files[0], "c:\\a.wav");  // "file5": its last three characters "le5" read as 0
  EXPECT_EQ(request.files[7], "c:\\b.wav");
  EXPECT_EQ(request.drive, "D:");
  EXPECT_EQ(request.title, "My CD");
  EXPECT_EQ(request.dir, "3.25");
  EXPECT_EQ(request.copies, 0);
  EXPECT_EQ(request.quality, 2);
  EXPECT_EQ(shownCommand.substr(0, 8), "#ANFANG#");
  // This first poll produces exactly one log entry.
  EXPECT_EQ(log, std::vector<std::string>{"NeueZeile"});

  // A new job because the order number changes from 12 to 13.
  EXPECT_TRUE(poll(framed("Auftragsnummer\r13\rdrive\rE:\rspeed\r24\rfile1001\rc:\\x\rfile999\rc:\\last\r")));
  EXPECT_EQ(request.drive, "E:");
  EXPECT_EQ(request.speed, 24);
  EXPECT_EQ(request.files[1], "c:\\x");  // "file1001" sorts among the file keys; "001" is its index
  EXPECT_EQ(request.files[999], "c:\\last");
  EXPECT_EQ(request.title, "My CD");  // keys a message does not mention keep their values
}

TEST_F(Parser, NewJobsComeFromANewOrderNumberOrANewCommand) {
  EXPECT_TRUE(poll(framed("Auftragsnummer\r1\rcommand\rdecode\rfile000\ra\rfile001\rb\r")));
  EXPECT_FALSE(poll(framed("Auftragsnummer\r1\rcommand\rdecode\rfile000\ra\rfile001\rb\r")));  // same text
  EXPECT_FALSE(poll(framed("auftragsnummer\r1\rCOMMAND\rDECODE\rfile000\ra\rfile001\rb\r")));  // same, case aside
  // Same order number and same command, so this is not a new job, yet file002 is still stored.
  EXPECT_FALSE(poll(framed("Auftragsnummer\r1\rcommand\rdecode\rfile002\rc\r")));
  EXPECT_EQ(request.files[2], "c");

  // Same command, new order number: a new job, and the old file list is cleared up to its first gap.
  EXPECT_TRUE(poll(framed("Auftragsnummer\r2\rcommand\rdecode\r")));
  EXPECT_EQ(request.files[0], "");
  EXPECT_EQ(request.files[2], "");

  // Same order number, new command: a new job that keeps the file list.
  EXPECT_TRUE(poll(framed("file000\rx\rfile001\ry\rAuftragsnummer\r2\rcommand\rencode\r")));
  EXPECT_EQ(request.files[0], "x");
  EXPECT_EQ(request.command, "encode");
}

TEST_F(Parser, RepeatedPlayOrdersForTheSameFileAreNotNewJobs) {
  EXPECT_TRUE(poll(framed("Auftragsnummer\r1\rcommand\rplay\rfile000\rsong.mp3\r")));
  status.progress = 0;
  // The same file with progress 0 is not a new job, but the order number is still updated to 2.
  EXPECT_FALSE(poll(framed("Auftragsnummer\r2\rcommand\rplay\rfile000\rsong.mp3\r")));
  EXPECT_EQ(request.orderNumber, 2);
  EXPECT_TRUE(poll(framed("Auftragsnummer\r3\rfile000\rother.mp3\rcommand\rplay\r")));  // the file changed
  status.progress = 40;
  EXPECT_TRUE(poll(framed("Auftragsnummer\r4\rcommand\rplay\r")));  // progress no longer below 32
}

TEST_F(Parser, MalformedSlotsLeaveTheRecordUntouched) {
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"unframed", "Auftragsnummer\r5\rcommand\rstop\r"},
      {"no end", "#Anfang#\rAuftragsnummer\r5\rcommand\rstop\r"},
      {"crlf lines", "#Anfang#\r\nAuftragsnummer\r\n5\r\ncommand\r\nstop\r\n#Ende#"},
      {"blank first character", " #Anfang#\rAuftragsnummer\r5\r#Ende#"},
      {"framed twice over", "#Ende#\rAuftragsnummer\r5\r#Anfang#"},
      {"no NUL and no frame", std::string(31000, 'x')},
  };
  // Because the fixture persists, any case that wrote a field would also make the checks of the
  // cases after it fail.
  for (const Case& c : cases) {
    EXPECT_FALSE(poll(c.text)) << c.name;
    EXPECT_EQ(request.orderNumber, 0) << c.name;
    EXPECT_EQ(request.command, "") << c.name;
  }
}

TEST_F(Parser, ASlotThatChangesOnEveryReadIsGivenUpAfterTwentyRereads) {
  slot.changeEveryRead = true;
  EXPECT_FALSE(poll(framed("Auftragsnummer\r5\r")));
  EXPECT_EQ(slot.reads, 21);  // the poll's read and 20 re-reads in the framing check
  EXPECT_EQ(request.orderNumber, 0);
  EXPECT_EQ(shownCommand, "");
}

TEST_F(Parser, AnEmptyValueEndsTheParse) {
  // Parsing stops at the empty title value, so command stays empty, yet the poll still reports a
  // new job from the order number.
  EXPECT_TRUE(poll(framed("Auftragsnummer\r5\rtitle\r\rcommand\rstop\r")));
  EXPECT_EQ(request.orderNumber, 5);
  EXPECT_EQ(request.command, "");
}

TEST_F(Parser, PairsPastPosition29000AreNotRead) {
  // 9+15+2+6 = 32 characters come before the padding, so the title value ends 28992 characters in
  // and the command key line reaches past the 29000 limit.
  std::string padding(28960, 'p');
  EXPECT_TRUE(poll(framed("Auftragsnummer\r7\rtitle\r" + padding + "\rcommand\rstop\rlist\rx\r")));
  EXPECT_EQ(request.title, padding);
  EXPECT_EQ(request.command, "");  // its key line passes position 29000
  EXPECT_EQ(request.list, "");
}

TEST(StatusMessage, LinesInOrder) {
  JobStatus status;
  status.state = "decode";
  status.progress = 345;
  status.errorCode = 7;
  status.processIdText = "4242";
  std::string message = taskhost::buildStatusMessage(status, 12);
  std::regex form(
      "#Anfang#\rStatus\rdecode\rFortschritt\r345\rSpielzeit\r0\rAuftragsnummer\r12\rStatusnummer\r([0-9]+)\r"
      "Fehlercode\r7\rProcessID\r4242\r#Ende#");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(message, match, form)) << message;
  // The status number is not fixed, so the test only checks that it is at most 10000.
  EXPECT_LE(std::stoi(match[1]), 10000);
  // The acknowledgement reports progress 0 even though status.progress is 345.
  EXPECT_TRUE(std::regex_match(taskhost::buildAcknowledgement(status, 13),
                               std::regex("#Anfang#\rStatus\rdecode\rFortschritt\r0\rSpielzeit\r0\rAuftragsnummer\r13\r[\\s\\S]*")));
  auto pairs = taskhost::parseMessage(message);
  // Seven pairs: the start line and the end line are not counted.
  ASSERT_EQ(pairs.size(), 7u);
  EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>{"Fortschritt", "345"}));
}

TEST(ParseMessage, PairsBetweenTheFirstLineAndTheEndLine) {
  using Pairs = taskhost::MessagePairs;
  struct Case {
    const char* name;
    std::string text;
    Pairs expected;
  } cases[] = {
      {"empty values kept", "#Anfang#\rStatus\r\rFortschritt\r5\r#Ende#", {{"Status", ""}, {"Fortschritt", "5"}}},
      {"frame in any case", "#ANFANG#\rk\rv\r#ende#", {{"k", "v"}}},
      {"pairs after the end line", "#Anfang#\rk\rv\r#Ende#\rl\rw\r#Ende#", {{"k", "v"}}},
      {"first line longer than the start", "#Anfang#xy\rk\rv\r#Ende#", {}},
      {"no end line", "#Anfang#\rk\rv\r", {}},
  };
  // The first line must match the start marker exactly, ignoring case. Pairs end at the first end
  // line, and a text without an end line gives no pairs at all.
  for (const Case& c : cases) EXPECT_EQ(taskhost::parseMessage(c.text), c.expected) << c.name;
}

TEST(ParseMessage, ValueOfTakesTheKeysLastLine) {
  const taskhost::MessagePairs pairs = {{"command", "stop"}, {"Auftragsnummer", "5"}, {"COMMAND", "decode"}};
  // Keys match regardless of case, and the last matching pair wins, so "COMMAND" overrides
  // "command"; a missing key gives "".
  EXPECT_EQ(taskhost::valueOf(pairs, "Command"), "decode");
  EXPECT_EQ(taskhost::valueOf(pairs, "auftragsnummer"), "5");
  EXPECT_EQ(taskhost::valueOf(pairs, "file000"), "");
}

TEST(StatusMessage, SentOnlyForTheCommandsTheHostFollows) {
  std::vector<std::string_view> sentCommands = {"write", "stop"};
  for (const taskhost::JobName& job : taskhost::kJobNames) sentCommands.push_back(job.name);
  // Two fixed commands plus the seven job names make nine.
  ASSERT_EQ(sentCommands.size(), 9u);
  for (std::string_view sent : sentCommands) {
    EXPECT_TRUE(taskhost::isSentCommand(sent)) << sent;
    EXPECT_TRUE(taskhost::isSentCommand(common::upperCase(sent))) << sent;
    // Near misses are not commands the host follows.
    EXPECT_FALSE(taskhost::isSentCommand(std::string(sent) + "s")) << sent;
    // Upper case still matches, but a trailing "s" or a missing last character does not, so a name
    // must match in full.
    EXPECT_FALSE(taskhost::isSentCommand(sent.substr(0, sent.size() - 1))) << sent;
  }
  for (const char* quiet : {"", "play", "grab", "end", "ende", "bogus"}) EXPECT_FALSE(taskhost::isSentCommand(quiet)) << quiet;
}

}  // namespace
