/*
 * Checks the colour-choice control through a ControlHost, reading the fill with getfwfarbe and
 * driving it with setfwfarbe, onSelectColor, onSetColor and onVisible. The fill is a decimal
 * number whose low byte is red and whose third byte is blue. The control publishes that number as
 * hex text to the engine's Color variable. Dialog answers are queued per test or come from a
 * person asker installed by the test. The fixture clears both around every test so no answer leaks
 * into the next one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/graphics/picture.h"
#include "tests/support/control_host.h"
#include "tests/support/temp_prefix.h"

namespace {

using namespace testsupport;

class ColourChoice : public ::testing::Test {
 protected:
  ColourChoice() { platform::clearDialogAnswers(); }
  ~ColourChoice() override {
    // Both the queue and the asker are cleared here because a test can leave an answer unused or
    // an asker installed.
    platform::clearDialogAnswers();
    platform::setPersonAsker(nullptr);
  }
  std::string fill() { return host_.value("getfwfarbe", {}); }
  // What onSelectColor publishes, with the dialog answered by `answer` (nothing: cancelled).
  std::string select(const char* answer) {
    if (answer != nullptr) platform::queueDialogAnswer(platform::DialogKind::Color, answer);
    host_.takeWrites();
    host_.call("onSelectColor", "");
    // Earlier writes were drained just before the call, so this list holds only what onSelectColor
    // wrote; anything but exactly one Color write turns into a text no case expects.
    std::vector<EngineWrite> writes = host_.takeWrites();
    return writes.size() == 1 && writes[0].variable == "Color" ? writes[0].value : "<wrong writes>";
  }

  ControlHost host_{"sv_farbwahl.dll", "sv_farbwahl1", "Farbwahl", "F_Hintergrund"};
};

TEST_F(ColourChoice, PublishesTheFillColourBlueFirstInSixDigits) {
  ASSERT_NE(host_.control(), nullptr);
  struct Case {
    const char* fill;
    const char* published;
  };
  // The decimal fill is printed as the same number in hex: 16711680 is 0xFF0000. The value -1 has
  // all 32 bits set and so prints eight digits, not six.
  const Case cases[] = {{"16711680", "0xFF0000"}, {"255", "0x0000FF"}, {"0", "0x000000"}, {"-1", "0xFFFFFFFF"}};
  for (const Case& c : cases) {
    EXPECT_EQ(host_.value("setfwfarbe", {c.fill}), "");
    EXPECT_EQ(fill(), c.fill);
    // A cancelled dialog still publishes, and what it publishes is the unchanged fill.
    EXPECT_EQ(select(nullptr), c.published) << "cancelled with fill " << c.fill;
  }
}

TEST_F(ColourChoice, TheDialogStartsAtTheFillColourAndItsChoiceIsPublished) {
  std::string preset;
  platform::setPersonAsker([&](platform::DialogKind, std::string_view, std::string_view text, auto) {
    preset = text;
    return std::optional<std::string>("0x123456");
  });
  host_.call("setfwfarbe", "65280");
  EXPECT_EQ(select(nullptr), "0x123456");
  // The asker is handed the fill as hex text: 65280 becomes 0x00FF00. Its answer 0x123456 is
  // stored back as the decimal 1193046.
  EXPECT_EQ(preset, "0x00FF00");
  EXPECT_EQ(fill(), std::to_string(0x123456));
  EXPECT_EQ(select("0x0000FF"), "0x0000FF");  // a queued answer comes before the person
}

TEST_F(ColourChoice, ThePreviewIsTheShapeInTheColour) {
  TempPrefix prefix;
  const std::string png = (prefix.root() / "shape.png").string();
  host_.call("setfwfarbe", "16711680");  // blue
  host_.control()->resize(30, 20);
  ASSERT_TRUE(host_.control()->savePreview(png));
  auto picture = platform::loadPicture(png);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width(), 30);
  // A fill of 16711680 comes out as pure blue in RRGGBB order, which shows the fill keeps its
  // bytes the other way round. The corner pixel shows that the shape reaches the control's far
  // edge.
  EXPECT_EQ(picture->scaled(30, 20).rgb(29, 19), 0x0000FFu);  // 0xRRGGBB
}

TEST_F(ColourChoice, SetColorTakesHexOrDecimalAndKeepsWhatItCannotRead) {
  struct Case {
    const char* value;
    const char* argumentAfter;
    const char* fillAfter;
  };
  // Cases run in order against one control. After 0xFF0000 the fill is 16711680, and every
  // unreadable value after it leaves both the argument and that fill as they were. A readable hex
  // argument is rewritten in place to its decimal form.
  const Case cases[] = {
      {"0x00FF00", "65280", "65280"}, {"255", "255", "255"},     {"0xFF0000", "16711680", "16711680"},
      {"0xZZ", "0xZZ", "16711680"},   {"", "", "16711680"},      {"0x", "0x", "16711680"},
      {"green", "green", "16711680"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{c.value};
    EXPECT_EQ(host_.call("onSetColor", arguments).value, "");
    EXPECT_EQ(arguments[0], c.argumentAfter) << c.value;
    EXPECT_EQ(fill(), c.fillAfter) << c.value;
  }
}

TEST_F(ColourChoice, VisibleReadsTheEngineColourWhenItIsOne) {
  host_.call("setfwfarbe", "7");
  struct Case {
    const char* visible;
    const char* color;
    const char* fillAfter;
  };
  // onVisible reads Color only when the visible text is "true" in any case. Color must be 0x
  // followed by six hex digits, and a trailing space is allowed. Too few digits, a non-hex digit
  // or the marker keep the last fill.
  const Case cases[] = {
      {"TRUE", "0x0000FF", "255"},  {"true", "0xFF0000", "16711680"}, {"false", "0x00FF00", "16711680"},
      {"true", "0x00F", "16711680"}, {"true", "0x00FF0G", "16711680"}, {"true", "$%$", "16711680"},
      {"True", "0x00FF00 ", "65280"},
  };
  for (const Case& c : cases) {
    host_.set("Color", c.color);
    host_.call("onVisible", c.visible);
    EXPECT_EQ(fill(), c.fillAfter) << c.visible << " " << c.color;
  }
  // Reading the engine colour never writes anything back to the engine.
  EXPECT_TRUE(host_.takeWrites().empty());
}

}  // namespace
