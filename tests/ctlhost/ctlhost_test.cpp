// ctlhost as its users drive it: a command script in, one answer line per command out.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>

#include "tests/support/temp_prefix.h"
#include "tests/support/tool_output.h"
#include "tools/ctlhost/commands.h"

namespace {

// Each script runs in a fresh prefix. WAVEDESK_PROGRAM_DIR points ctlhost at the test controls'
// folder, and 2>&1 mixes error output into the answers being compared.
std::string runScript(const std::string& script) {
  testsupport::TempPrefix prefix;
  std::filesystem::path file = prefix.root() / "script.txt";
  std::ofstream(file, std::ios::binary) << script;
  std::string command = "WAVEDESK_PROGRAM_DIR=" CTL_BIN_DIR " " WAVEDESK_BIN_DIR "/ctlhost --prefix " +
                        prefix.root().string() + " " + file.string() + " 2>&1";
  return testsupport::runCommand(command).output;
}

// Control names match in any case. "var writes" prints the pending write lines and their count,
// and a second call reports 0. A missing variable reads back as "$%$", and nothing after quit is
// run.
TEST(CtlHost, ControlsPropertiesMethodsAndVariables) {
  std::string output = runScript(
      "create e wdtest_controls Echo\n"
      "set e typ Szene\n"
      "set E Name \"S_\\xC4\"\n"
      "get e Name\n"
      "set e Text \"two words\"\n"
      "call e onUpper \"caf\\xE9 au lait\"\n"
      "call e onUpper Müller\n"
      "call e Sum 2 40\n"
      "call e onPublish \"line\\r\\nnext\"\n"
      "var set Szene \"S_\\xC4\" Echo host\n"
      "var writes\n"
      "var writes\n"
      "var get szene \"s_\\xE4\" ECHO\n"
      "var get szene s_x echo\n"
      "var list\n"
      "call e onFail x\n"
      "call e Sum 1\n"
      "key esc after 3\n"
      "call e onCountChecks \"\"\n"
      "destroy e\n"
      "call e onUpper x\n"
      "quit\n"
      "get e Name\n");
  EXPECT_EQ(output,
            "ok\n"
            "ok\n"
            "ok\n"
            "ok \"S_Ä\"\n"
            "ok\n"
            "ok \"CAFÉ AU LAIT\"\n"
            "ok \"MÜLLER\"\n"
            "ok \"2\" \"40\" => \"42\"\n"
            "ok \"line\\r\\nnext\"\n"
            "ok\n"
            "write \"Szene\" \"S_Ä\" \"Echo\" \"line\\r\\nnext\"\n"
            "write \"Szene\" \"S_Ä\" \"Text\" \"two words\"\n"
            "ok 2\n"
            "ok 0\n"
            "ok \"host\"\n"
            "ok \"$%$\"\n"
            "var \"Szene\" \"S_Ä\" \"Echo\" \"host\"\n"
            "var \"Szene\" \"S_Ä\" \"Text\" \"two words\"\n"
            "ok 2\n"
            "ok \"partial\"\n"
            "ok \"1\"\n"
            "ok\n"
            "ok \"3\"\n"
            "ok\n"
            "error no control \"e\"\n"
            "ok\n");
}

TEST(CtlHost, MistakesAreAnsweredAndTheSessionGoesOn) {
  std::string output = runScript(
      "create e nolibrary Echo\n"
      "create e wdtest_controls NoClass\n"
      "create e wdtest_controls echo\n"
      "create e wdtest_controls echo\n"
      "get e Colour\n"
      "set e Colour red\n"
      "call e onNothing\n"
      "\"open\n"
      "set e Text 日本\n"
      "key f5\n"
      "answer printer x\n"
      "answer open c:\\a.svc\n"
      "pump 5\n"
      "frobnicate\n");
  // Splits the output at each newline; only complete lines are kept.
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(output.substr(start, end - start));
  ASSERT_EQ(lines.size(), 14u) << output;
  std::vector<std::string> expectedStarts = {"error no library", "error no class", "ok", "error a control named",
                                             "error no property", "error no property", "error no method",
                                             "error unclosed quote", "error unclosed quote", "error usage: key", "error no dialog kind",
                                             "ok", "ok", "error unknown command"};
  // rfind from position 0 checks only that each line begins with the expected words.
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(expectedStarts[i], 0), 0u) << lines[i];
}

// A control starts at 320x240, and the pointer shows a hand while the button is held. Message
// answers match buttons in any case, and an answer that names no button of the box gives the box's
// default. Font colours come back in upper-case hex.
TEST(CtlHost, SurfaceCommandsAndDialogAnswers) {
  std::string output = runScript(
      "create e wdtest_controls echo\n"
      "get e Size\n"
      "resize e 640 480\n"
      "get e Size\n"
      "resize e 0 480\n"
      "mouse e down 15 30\n"
      "pointer e\n"
      "mouse e up 15 30\n"
      "pointer e\n"
      "mouse e wiggle 1 1\n"
      "call e onNavigate \"http://radio.example/\"\n"
      "call e onNavigate \"file:///tmp/a b.html\"\n"
      "navigations e\n"
      "answer message YES\n"
      "call e onAsk \"Sure?\"\n"
      "answer message ok\n"
      "call e onAsk \"Again?\"\n"
      "answer font \"Arial Black\" 12.5 bold upright plain strike 0x0000ff\n"
      "call e onFont x\n"
      "cancel font\n"
      "call e onFont x\n"
      "answer font Arial big bold\n"
      "preview e out.png\n");
  EXPECT_EQ(output,
            "ok\n"
            "ok \"320x240\"\n"
            "ok\n"
            "ok \"640x480\"\n"
            "error usage: resize NAME WIDTH HEIGHT, pixels from 1\n"
            "ok\n"
            "ok hand\n"
            "ok\n"
            "ok arrow\n"
            "error usage: mouse NAME move|down|up X Y\n"
            "ok \"http://radio.example/\"\n"
            "ok \"file:///tmp/a b.html\"\n"
            "\"http://radio.example/\"\n"
            "\"file:///tmp/a b.html\"\n"
            "ok 2\n"
            "ok\n"
            "message \"Question\" \"Sure?\" \"yesnocancel\" \"yes\"\n"
            "ok \"yes\"\n"
            "ok\n"
            // "ok" is no button of a Yes/No/Cancel box: the box takes its default.
            "message \"Question\" \"Again?\" \"yesnocancel\" \"cancel\"\n"
            "ok \"cancel\"\n"
            "ok\n"
            "ok \"\\\"Arial Black\\\" 12.5 bold upright plain strike 0x0000FF\"\n"
            "ok\n"
            "ok \"cancelled\"\n"
            "error usage: answer font NAME SIZE bold|regular italic|upright underline|plain strike|plain 0xBBGGRR\n"
            "error no picture written to \"out.png\"\n");
}

// Escapes are \", \\, \r, \n, \t and \x with exactly two hex digits. An unclosed quote, an unknown
// escape, a single hex digit or a trailing backslash refuses the whole line. quote must let every
// byte value come back unchanged through tokenize.
TEST(CtlHostTokens, QuotesAndEscapesRoundTrip) {
  auto tokens = ctlhost::tokenize("a  \"b c\" \"\\\"\\\\\\r\\n\\t\\x00\\xff\" \"\"");
  ASSERT_TRUE(tokens);
  EXPECT_EQ(*tokens, (std::vector<std::string>{"a", "b c", std::string("\"\\\r\n\t\0\xFF", 7), ""}));
  for (const char* bad : {"\"open", "\"\\q\"", "\"\\x4\"", "\"\\"}) EXPECT_FALSE(ctlhost::tokenize(bad)) << bad;
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  auto back = ctlhost::tokenize(ctlhost::quote(every));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, std::vector<std::string>{every});
}

}  // namespace
