/*
 * Drives the sv_text rich text control through a hosted instance, checking how it reads colours
 * and sizes from host variables, loads and publishes RTF, polls a text buffer and applies font
 * dialog answers. Each test goes through the RichText fixture: host_ loads the control, calls its
 * handlers by name and collects its engine writes, while property() and shown() read the control's
 * state back and parse its Text as RTF again. A virtual clock replaces real time so platform::run
 * can step the poll timer exactly. Dialog answers and the person asker are reset around every test
 * so nothing queued carries into the next one.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/graphics/picture.h"
#include "platform/graphics/rich_text.h"
#include "tests/support/control_host.h"
#include "tests/support/temp_prefix.h"

namespace {

using namespace testsupport;
using Writes = std::vector<EngineWrite>;

// Twelve-point Arial (\fs24 counts half-points) with "bold" in bold; its plain text is "Hello bold
// world", where "bold" starts at 6 and runs 4 characters.
const std::string kHello = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Hello \\b bold\\b0  world}";
// A centred paragraph, used to show that loading drops the alignment.
const std::string kCentred = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24\\qc Centred}";

// Switches the platform to a virtual clock for its lifetime and back to the real one when
// destroyed.
struct VirtualClock {
  VirtualClock() { platform::useVirtualClock(); }
  ~VirtualClock() { platform::useRealClock(); }
};

class RichText : public ::testing::Test {
 protected:
  RichText() { platform::clearDialogAnswers(); }
  ~RichText() override {
    platform::clearDialogAnswers();
    platform::setPersonAsker(nullptr);
  }
  std::string property(const char* name) { return host_.control()->property(name).value_or("<none>"); }
  void select(int start, int length) {
    host_.control()->setProperty("SelStart", std::to_string(start));
    host_.control()->setProperty("SelLength", std::to_string(length));
  }
  // Formats the selection as "start+length", e.g. "6+4" for the word "bold".
  std::string selection() { return property("SelStart") + "+" + property("SelLength"); }
  // The box's text, read back from its RTF.
  platform::RichTextDocument shown() {
    platform::RichTextDocument document;
    document.loadRtf(property("Text"));
    return document;
  }
  // Reads the character format of a range from a fresh parse of the box's RTF, so the control's
  // own selection is not moved.
  platform::FontChoice formatOf(size_t start, size_t length) {
    platform::RichTextDocument document = shown();
    document.select(start, length);
    return document.selectionFormat();
  }

  VirtualClock clock_;  // before the control, whose poll timer starts with it
  ControlHost host_{"sv_text.dll", "sv_text1", "Text", "T_Cover"};
};

TEST_F(RichText, BackColorTakesTheSixDigitsAfterTheLeadIn) {
  ASSERT_NE(host_.control(), nullptr);
  // BgColor is set first so the empty case below has a value to fall back to.
  host_.set("BgColor", "0x00FF00");
  struct Case {
    const char* value;
    const char* argumentAfter;
    const char* backColor;
  };
  // An accepted value is rewritten in place as its decimal number and becomes BackColor, e.g.
  // "0x0000FF" gives 255; a short or non-hex value is left as it is and BackColor keeps 16711680;
  // an empty value falls back to BgColor, 0x00FF00 = 65280; "&H" also works as a lead-in, and text
  // after the six digits is ignored.
  const Case cases[] = {
      {"0x0000FF", "255", "255"},   {"0xFF0000", "16711680", "16711680"}, {"0x00FF", "0x00FF", "16711680"},
      {"0xGG0000", "0xGG0000", "16711680"}, {"", "", "65280"},           {"&H0000FFtail", "255", "255"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{c.value};
    host_.call("onSetBackColor", arguments);
    EXPECT_EQ(arguments[0], c.argumentAfter) << c.value;
    EXPECT_EQ(property("BackColor"), c.backColor) << c.value;
  }
}

TEST_F(RichText, EngineSetsSizeAndBackgroundFromTheVariables) {
  host_.set("Width", "200");
  host_.set("Height", "120");
  host_.set("BgColor", "0xFF0000");
  // onEngine ignores its argument and returns an empty result after taking Width, Height and
  // BgColor.
  EXPECT_EQ(host_.call("onEngine", "anything").value, "");
  EXPECT_EQ(property("Width") + "x" + property("Height") + " " + property("BackColor"), "200x120 16711680");
  TempPrefix prefix;  // the preview: the box at that size on its background
  const std::string png = (prefix.root() / "box.png").string();
  ASSERT_TRUE(host_.control()->savePreview(png));
  auto picture = platform::loadPicture(png);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width(), 200);
  // BackColor 16711680 is 0xFF0000 yet draws as blue, so the stored colour keeps blue in its high
  // byte; the far corner pixel shows the background fills all of 200x120.
  EXPECT_EQ(picture->scaled(200, 120).rgb(199, 119), 0x0000FFu);  // blue, as 0xRRGGBB
  // onSetSize ignores a width that is not a number, and the old 200 stays.
  host_.set("Width", "wide");
  host_.call("onSetSize");
  EXPECT_EQ(property("Width"), "200");
}

TEST_F(RichText, SetTextLoadsLeftAlignedAndGetTextPublishesTheBox) {
  host_.call("onSetText", kCentred);
  EXPECT_EQ(shown().text(), "Centred");
  platform::RichTextDocument document = shown();
  document.selectAll();
  EXPECT_EQ(document.selectionAlignment(), platform::Alignment::Left);
  // Loading selects the whole text.
  EXPECT_EQ(selection(), "0+" + std::to_string(document.length()));
  host_.call("onGetText");
  // onGetText writes the Text property, the box's RTF, to the engine variable GetText.
  EXPECT_EQ(host_.takeWrites(), (Writes{{"GetText", property("Text")}}));
}

TEST_F(RichText, PollingTakesANewTextAndLeavesAnUnchangedOneAlone) {
  host_.set("Textbuffertext", kHello);
  // The poll timer fires every 400 ms of virtual time: at 399 nothing has been read, and one more
  // millisecond loads the buffer and resets the selection to 0+0.
  platform::run(399);
  EXPECT_EQ(shown().text(), "");
  platform::run(1);
  EXPECT_EQ(shown().text(), "Hello bold world");
  EXPECT_EQ(selection(), "0+0");

  select(6, 4);  // the user selects "bold"
  // Five polls of the same text change nothing, so the user's selection survives.
  platform::run(2000);
  EXPECT_EQ(selection(), "6+4");

  host_.call("onPollOff");
  host_.set("Textbuffertext", kCentred);
  platform::run(2000);
  EXPECT_EQ(shown().text(), "Hello bold world");
  host_.call("onPollOn");
  // Once polling is back on, it takes the changed buffer within one period.
  platform::run(400);
  EXPECT_EQ(shown().text(), "Centred");
  EXPECT_EQ(selection(), "0+0");

  host_.set("Textbuffertext", "$%$");  // no value: an empty text
  platform::run(400);
  EXPECT_EQ(shown().text(), "");
  // Polling only reads the buffer; it writes nothing back to the engine.
  EXPECT_TRUE(host_.takeWrites().empty());
}

TEST_F(RichText, AMousePressTakesATextTheHostMarkedAsChanged) {
  host_.call("onPollOff");
  host_.set("Textbuffertext", kHello);
  // Only the exact lowercase "true" counts as changed; these variants and a missing value leave
  // the box empty, though the press is still reported as handled.
  for (const char* flag : {"True", "TRUE", "yes", "$%$"}) {
    host_.set("TextbufferChanged", flag);
    EXPECT_TRUE(host_.control()->mouse(platform::MouseAction::Down, 100, 100));
    EXPECT_EQ(shown().text(), "") << flag;
  }
  host_.set("TextbufferChanged", "true");
  // A move does not check the flag; only a press loads the buffer and then clears the flag by
  // writing "false".
  host_.control()->mouse(platform::MouseAction::Move, 10, 10);
  EXPECT_EQ(shown().text(), "");
  host_.control()->mouse(platform::MouseAction::Down, 10, 10);
  EXPECT_EQ(shown().text(), "Hello bold world");
  EXPECT_EQ(host_.takeWrites(), (Writes{{"TextbufferChanged", "false"}}));
}

TEST_F(RichText, ChangeFontPresetsWhatTheSelectionHasInCommonAndAppliesTheAnswer) {
  host_.call("onSetText", kHello);
  std::string preset;  // as the dialog shows it: "?" where the selection mixes values
  // Records the text preset into each font dialog and answers nothing, so a dialog with no queued
  // answer is cancelled.
  platform::setPersonAsker([&](platform::DialogKind, std::string_view, std::string_view text, auto) {
    preset = text;
    return std::optional<std::string>();
  });
  select(0, 10);  // "Hello bold": bold is mixed
  // The answer uses the same fields as the preset: quoted name, size, weight, slant, two further
  // fields and a colour.
  platform::queueDialogAnswer(platform::DialogKind::Font, "\"Times New Roman\" 20 regular italic plain plain 0x0000FF");
  EXPECT_EQ(host_.call("onChangeFont").value, "");
  platform::FontChoice changed = formatOf(0, 10);
  EXPECT_EQ(changed.name, "Times New Roman");
  EXPECT_EQ(changed.size, 20.0);
  EXPECT_EQ(changed.bold, false);
  EXPECT_EQ(changed.italic, true);
  EXPECT_EQ(changed.color, 0x0000FFu);
  EXPECT_EQ(formatOf(11, 5).name, "Arial");  // "world" untouched

  const std::string before = property("Text");
  select(11, 5);  // "world": nobody answers, the dialog is cancelled
  host_.call("onChangeFont");
  // The preset for "world": Arial at 12 points from \fs24, not bold, upright, black.
  EXPECT_EQ(preset, "\"Arial\" 12 regular upright plain plain 0x000000");
  EXPECT_EQ(property("Text"), before);

  select(3, 0);  // nothing selected: the whole text, mixed names and sizes left unset
  host_.call("onChangeFont");
  // Over the whole text the name shows as empty and size, slant and colour as "?" because the
  // first change made them differ; none of it is bold, so the weight stays "regular".
  EXPECT_EQ(preset, "\"\" ? regular ? plain plain ?");
  EXPECT_EQ(selection(), "0+" + std::to_string(shown().length()));
}

}  // namespace
