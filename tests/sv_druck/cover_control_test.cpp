// The cover designer as the host drives it: its methods, the engine variables it writes in their order,
// its dialogs and message boxes, and the mouse on its preview.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "tests/sv_druck/cover_support.h"

namespace {

namespace fs = std::filesystem;
using namespace coversupport;
using Writes = std::vector<std::string>;

// Engine writes that start a new cover, in order: all pictures and texts emptied, the three
// background colours set to white, and the cover path cleared.
const Writes kReset = {"PictureLabel=",         "PictureBooklet=",          "PictureInlay=",
                       "LabelText1=",           "LabelText2=",              "LabelText3=",
                       "LabelText4=",           "InlayText1=",              "InlayText2=",
                       "InlayText3=",           "BookletText1=",            "Textwahl=",
                       "Textbuffer=",           "BackgroundColorLabelHex=0xFFFFFF", "BackgroundColorInlayHex=0xFFFFFF",
                       "BackgroundColorBookletHex=0xFFFFFF", "Coverpath="};

// A click in the middle of an element's preview area, in twips at 15 twips per pixel.
struct Spot {
  // Coordinates in twips, as the control's mouse input takes them.
  int x, y;
};
// kBooklet1 and kInlay1 share a point because each belongs to another scene; which area a click
// hits depends on the current scene.
constexpr Spot kBooklet1{220 * 15, 175 * 15};
constexpr Spot kLabel1{220 * 15, 60 * 15};
constexpr Spot kLabel2{110 * 15, 176 * 15};
constexpr Spot kInlay1{220 * 15, 175 * 15};
constexpr Spot kInlay2{16 * 15, 175 * 15};
constexpr Spot kInlay3{422 * 15, 175 * 15};
constexpr Spot kBetweenLabel2And3{220 * 15, 176 * 15};

// The prefix holds the PDF printer ini, so the control finds a printer. The constructor drops
// dialog answers and messages left by earlier tests, starts a new cover with Saved=true, and
// discards the writes this causes, so each test sees only its own writes.
class Cover : public ::testing::Test {
 protected:
  Cover() {
    platform::clearDialogAnswers();
    platform::takeShownMessages();
    fs::create_directories(prefix_.driveC() / "prints");
    setHostVar("Szene", "S_Main", "ProgramPath", "c:\\prog\\");
    host_.set("Width", "460");
    host_.set("Height", "360");
    host_.set("Saved", "true");
    host_.call("onEngine", "new");
    host_.takeWrites();
  }

  // A mouse-down, which selects an area of the current scene or, on the selected one, clears the
  // selection.
  void click(Spot spot) { surface()->mouse(platform::MouseAction::Down, spot.x, spot.y); }
  platform::Control* surface() { return host_.control(); }
  // Calls a method with two arguments and returns the first one as the call left it.
  std::string call2(const std::string& method, std::string a, std::string b) {
    std::vector<std::string> arguments{std::move(a), std::move(b)};
    host_.call(method, arguments);
    return arguments[0];
  }

  // prefix_ is declared before host_ so that members are built in that order and the prefix exists
  // when the control library loads.
  testsupport::TempPrefix prefix_{kPdfPrinterIni};
  testsupport::ControlHost host_{"sv_druck.dll", "DruckCtrl", "Druck", "Cover"};
};

TEST_F(Cover, StartsOnTheBookletOnlyForNew) {
  // The class name matches in any letter case, and only "new", also in capitals, starts a cover on
  // the booklet; "" and "old" write nothing.
  testsupport::ControlHost other{"sv_druck.dll", "druckctrl", "Druck", "Other"};
  other.call("onEngine", "");
  other.call("onEngine", "old");
  EXPECT_TRUE(writesOf(other).empty());
  other.call("onEngine", "NEW");
  // Starting on the booklet clears the current picture, sets the current background to white and
  // sets the print type.
  EXPECT_EQ(writesOf(other), (Writes{"ActualPicturePath=", "ActualBgColor=0xFFFFFF", "PrintTyp=booklet"}));
  EXPECT_TRUE(platform::takeShownMessages().empty());
}

// Without a printer ini the control shows the NoPrinter text once, two seconds after onEngine:
// none by 1990 ms, one by 2010 ms, and none later. From then on every method writes nothing and
// the preview refuses mouse input.
TEST(CoverWithoutPrinter, TellsOnceAfterTwoSecondsAndStaysInert) {
  testsupport::TempPrefix prefix;
  platform::useVirtualClock();
  platform::takeShownMessages();
  testsupport::ControlHost host{"sv_druck.dll", "DruckCtrl", "Druck", "Lonely"};
  host.set("NoPrinter", "No printer is installed.");
  host.set("Saved", "false");
  host.call("onEngine", "new");
  EXPECT_TRUE(platform::takeShownMessages().empty());  // not while the host waits for onEngine
  platform::run(1990);
  EXPECT_TRUE(platform::takeShownMessages().empty());
  platform::run(20);
  std::vector<platform::ShownMessage> shown = platform::takeShownMessages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "");
  EXPECT_EQ(shown[0].text, "No printer is installed.");
  EXPECT_EQ(shown[0].buttons, platform::MessageButtons::Ok);
  platform::run(5000);
  EXPECT_TRUE(platform::takeShownMessages().empty());

  // Each method gets the same colour-like argument; none may write a variable or show a message.
  for (const char* method : {"onNewCover", "onOpenCover", "onSaveCover", "onPrint", "onSetBackgroundColor",
                             "onInsertPicture", "onDeletePicture", "onInsertText"})
    host.call(method, "0x0000FF");
  EXPECT_TRUE(writesOf(host).empty());
  EXPECT_TRUE(platform::takeShownMessages().empty());
  // mouse() returns false when the control takes no mouse input.
  EXPECT_FALSE(host.control()->mouse(platform::MouseAction::Down, kBooklet1.x, kBooklet1.y));
  platform::useRealClock();
}

// With Saved=false the SaveOldCover text is asked with Yes, No and Cancel; Cancel writes only
// NewCover=false and keeps the cover, and No resets without saving.
TEST_F(Cover, NewCoverAsksFirstWhenUnsaved) {
  host_.set("Saved", "false");
  host_.set("SaveOldCover", "Save the old cover?");
  platform::queueDialogAnswer(platform::DialogKind::Message, "cancel");
  host_.call("onNewCover", "");
  EXPECT_EQ(writesOf(host_), Writes{"NewCover=false"});
  std::vector<platform::ShownMessage> shown = platform::takeShownMessages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Save the old cover?");
  EXPECT_EQ(shown[0].buttons, platform::MessageButtons::YesNoCancel);

  platform::queueDialogAnswer(platform::DialogKind::Message, "no");
  host_.call("onNewCover", "");
  EXPECT_EQ(writesOf(host_), kReset);

  // Yes saves first; the reset follows even when the save dialog is cancelled.
  platform::queueDialogAnswer(platform::DialogKind::Message, "yes");
  // The save dialog answer has no extension, so ".svc" is appended, as the written Coverpath
  // shows.
  platform::queueDialogAnswer(platform::DialogKind::Save, "c:\\covers\\old");
  fs::create_directories(prefix_.driveC() / "covers");
  host_.call("onNewCover", "");
  // The save's writes come first, then NewCover=true, then the reset.
  Writes expected = {"Coverpath=c:\\covers\\old.svc", "Saved=true", "NewCover=true"};
  expected.insert(expected.end(), kReset.begin(), kReset.end());
  EXPECT_EQ(writesOf(host_), expected);
  EXPECT_TRUE(fs::exists(prefix_.driveC() / "covers" / "old.svc"));

  host_.set("Saved", "false");
  platform::queueDialogAnswer(platform::DialogKind::Message, "yes");
  platform::queueDialogCancel(platform::DialogKind::Save);
  host_.call("onNewCover", "");
  // NewCover=true is written even though nothing was saved.
  expected = {"NewCover=true"};
  expected.insert(expected.end(), kReset.begin(), kReset.end());
  EXPECT_EQ(writesOf(host_), expected);

  // "True" in capitals counts as saved, so the reset follows without a question.
  host_.set("Saved", "True");
  host_.call("onNewCover", "");
  EXPECT_EQ(writesOf(host_), kReset);
  // The three unsaved calls each showed one message; the call on a saved cover shows none.
  EXPECT_TRUE(platform::takeShownMessages().size() == 3u);
}

// A label with a colour, a picture and RTF in its first text area, and a spine text on the inlay;
// the writes of these steps are dropped so the save's own writes can be checked.
TEST_F(Cover, SavesUnderTheChosenNameAndOpensItAgain) {
  fs::create_directories(prefix_.driveC() / "covers");
  host_.call("onSetzeSzene", "label");
  host_.call("onSetBackgroundColor", "0x0000FF");
  // The method name holds its umlaut as one Latin-1 byte.
  host_.call("BildEinf\xFCgen", "c:\\pics\\disc.jpg");
  click(kLabel1);
  host_.call("onInsertText", "{\\rtf1\\ansi Title\\par\r\nLine two}");
  host_.call("onSetzeSzene", "inlay");
  click(kInlay2);
  host_.call("onInsertText", "Spine text");
  host_.takeWrites();

  platform::queueDialogAnswer(platform::DialogKind::Save, "c:\\covers\\mine");
  // "mine" gets ".svc" appended, while a name already ending in ".SVC" in capitals is kept as
  // given.
  host_.call("onSaveCover", "true");
  EXPECT_EQ(writesOf(host_), (Writes{"Coverpath=c:\\covers\\mine.svc", "Saved=true"}));
  platform::queueDialogAnswer(platform::DialogKind::Save, "c:\\covers\\CAPS.SVC");
  host_.call("onSaveCover", "true");
  EXPECT_EQ(writesOf(host_), (Writes{"Coverpath=c:\\covers\\CAPS.SVC", "Saved=true"}));
  EXPECT_TRUE(fs::exists(prefix_.driveC() / "covers" / "CAPS.SVC"));

  // A cover that cannot be written is not reported as saved.
  platform::queueDialogAnswer(platform::DialogKind::Save, "c:\\no such folder\\x");
  host_.call("onSaveCover", "true");
  EXPECT_TRUE(writesOf(host_).empty());

  // Cancelling the open dialog changes nothing.
  platform::queueDialogCancel(platform::DialogKind::Open);
  host_.call("onOpenCover", "");
  EXPECT_TRUE(writesOf(host_).empty());

  // A fresh control opens the file, so every value checked below must come from the file and not
  // from the designer's memory.
  testsupport::ControlHost reader{"sv_druck.dll", "DruckCtrl", "Druck", "Reader"};
  reader.call("onEngine", "new");
  reader.takeWrites();
  platform::queueDialogAnswer(platform::DialogKind::Open, "c:\\covers\\mine.svc");
  reader.call("onOpenCover", "");
  std::vector<testsupport::EngineWrite> writes = reader.takeWrites();
  std::vector<std::string> order;
  std::map<std::string, std::string> values;
  for (const auto& write : writes) {
    order.push_back(write.variable);
    values[write.variable] = write.value;
  }
  // Opening writes the path, the pictures, the colours in booklet, inlay, label order, the texts
  // and Saved, then starts on the booklet with the same three writes onEngine "new" makes.
  EXPECT_EQ(order, (Writes{"Coverpath", "PictureLabel", "PictureBooklet", "PictureInlay", "BackgroundColorBookletHex",
                           "BackgroundColorInlayHex", "BackgroundColorLabelHex", "BookletText1", "InlayText1",
                           "InlayText2", "InlayText3", "LabelText1", "LabelText2", "LabelText3", "LabelText4", "Saved",
                           "ActualPicturePath", "ActualBgColor", "PrintTyp"}));
  EXPECT_EQ(values["Coverpath"], "c:\\covers\\mine.svc");
  EXPECT_EQ(values["PictureLabel"], "c:\\pics\\disc.jpg");
  EXPECT_EQ(values["BackgroundColorLabelHex"], "0x0000FF");
  EXPECT_EQ(values["BackgroundColorBookletHex"], "0xFFFFFF");
  // One spine text fills both spine variables.
  EXPECT_EQ(values["InlayText2"], "Spine text");
  EXPECT_EQ(values["InlayText3"], "Spine text");
  EXPECT_EQ(values["BookletText1"], "");
  EXPECT_NE(values["LabelText1"].find("Title"), std::string::npos);
  EXPECT_NE(values["LabelText1"].find("Line two"), std::string::npos);
  // Line breaks are taken out of the RTF so it stays on one line of the cover file.
  EXPECT_EQ(values["LabelText1"].find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(values["PrintTyp"], "booklet");
  EXPECT_EQ(values["Saved"], "true");
}

TEST_F(Cover, OpensWhateverFileItIsGiven) {
  // Binary garbage with a 10 MB line, a truncated picture, RTF that is no RTF: read as far as it goes.
  std::string garbage = "c:\\broken.jpg\r\n\r\n\r\n 1\r\n";
  // 131 is odd, so i * 131 % 256 runs through all 256 byte values in every 256 steps.
  for (int i = 0; i < 3000; ++i) garbage += static_cast<char>(i * 131 % 256);
  // 10 << 20 is 10 MiB of '{' on one line, followed by RTF that never closes.
  garbage += "\r\n{\\rtf1" + std::string(10 << 20, '{') + "\r\n{\\rtf1 {{{{{\\b x";
  testsupport::TempPrefix::touch(prefix_.driveC() / "bad.svc", garbage);
  testsupport::TempPrefix::touch(prefix_.driveC() / "broken.jpg", "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01");
  platform::queueDialogAnswer(platform::DialogKind::Open, "c:\\bad.svc");
  host_.call("onOpenCover", "");
  std::vector<testsupport::EngineWrite> writes = host_.takeWrites();
  ASSERT_FALSE(writes.empty());
  // Index 1 is PictureLabel because Coverpath is always written first when a cover is opened.
  EXPECT_EQ(writes[1].variable, "PictureLabel");
  EXPECT_EQ(writes[1].value, "c:\\broken.jpg");
  for (const char* scene : {"label", "inlay", "booklet"}) {
    host_.call("onSetzeSzene", scene);
    // The preview must still draw every scene of the damaged cover.
    EXPECT_TRUE(surface()->savePreview((prefix_.root() / "shown.png").string()));
  }
  // A file that is not there leaves the document as it was and still counts as opened.
  host_.takeWrites();
  platform::queueDialogAnswer(platform::DialogKind::Open, "c:\\none.svc");
  host_.call("onOpenCover", "");
  writes = host_.takeWrites();
  // More than two writes show that the open ran its full sequence of writes even though the file
  // is missing.
  ASSERT_GT(writes.size(), 2u);
  EXPECT_EQ(writes[1].value, "c:\\broken.jpg");
}

// A colour goes to the current scene. "cd" is none of the three scenes, so a colour there only
// marks the cover changed. Scene names match in any case, PrintTyp keeps the name as given, and
// returning to the label brings back its blue.
TEST_F(Cover, BackgroundColourOfTheCurrentScene) {
  host_.call("onSetzeSzene", "Label");
  host_.takeWrites();
  host_.call("onSetBackgroundColor", "0x0000FF");
  EXPECT_EQ(writesOf(host_), (Writes{"BackgroundColorLabelHex=0x0000FF", "Saved=false"}));
  host_.call("onSetzeSzene", "cd");
  EXPECT_EQ(writesOf(host_), (Writes{"PrintTyp=cd"}));
  host_.call("onSetBackgroundColor", "0x00FF00");
  EXPECT_EQ(writesOf(host_), (Writes{"Saved=false"}));
  host_.call("onSetzeSzene", "LABEL");
  EXPECT_EQ(writesOf(host_), (Writes{"ActualPicturePath=", "ActualBgColor=0x0000FF", "PrintTyp=LABEL"}));
}

TEST_F(Cover, PicturesOfTheCurrentScene) {
  host_.call("onSetzeSzene", "inlay");
  host_.takeWrites();
  // The host's value is set to "-" so the insert is seen to overwrite it.
  host_.set("ActualPicturePath", "-");
  platform::queueDialogAnswer(platform::DialogKind::Open, "c:\\pics\\back.png");
  host_.call("onInsertPicture", "");
  EXPECT_EQ(writesOf(host_), (Writes{"ActualPicturePath=c:\\pics\\back.png", "Saved=false"}));
  platform::queueDialogCancel(platform::DialogKind::Open);
  host_.call("onInsertPicture", "");
  EXPECT_TRUE(writesOf(host_).empty());

  host_.set("ActualBgColor", "0x123456");
  host_.call("onDeletePicture", "");
  // Deleting writes back the background colour the host holds and marks the cover changed.
  EXPECT_EQ(writesOf(host_), (Writes{"ActualBgColor=0x123456", "Saved=false"}));
  // The host keeps the old picture path; only entering the scene again shows the picture gone and
  // the inlay's own white background.
  EXPECT_EQ(host_.get("ActualPicturePath"), "c:\\pics\\back.png");
  host_.call("onSetzeSzene", "inlay");
  EXPECT_EQ(writesOf(host_), (Writes{"ActualPicturePath=", "ActualBgColor=0xFFFFFF", "PrintTyp=inlay"}));

  host_.call("BildEinf\xFCgen", "c:\\a.bmp");
  std::vector<std::string> none;
  host_.call("BildEntfernen", none);
  host_.call("BildEinf\xFCgen", "c:\\b.bmp");
  host_.call("onSetzeSzene", "inlay");
  // The argument-style picture methods write no variables themselves; entering the scene shows
  // that the picture inserted last is the one kept.
  EXPECT_EQ(writesOf(host_), (Writes{"ActualPicturePath=c:\\b.bmp", "ActualBgColor=0xFFFFFF", "PrintTyp=inlay"}));
}

TEST_F(Cover, ClicksSelectTextAreasAndTextGoesIntoThem) {
  // Nothing selected: nothing stored, an empty text published.
  host_.call("onInsertText", "{\\rtf1 lost}");
  // Even with no selection an empty text is published and the cover counts as changed.
  EXPECT_EQ(writesOf(host_), (Writes{"Textbufferdruck=", "Saved=false"}));

  // Selecting the booklet's area publishes its current text, still empty.
  click(kBooklet1);
  std::vector<testsupport::EngineWrite> writes = host_.takeWrites();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].variable, "Textbufferdruck");
  EXPECT_EQ(writes[0].value, "");

  call2("TextEinf\xFCgen", "{\\rtf1\\ansi Front}", "Front");
  writes = host_.takeWrites();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_NE(writes[0].value.find("Front"), std::string::npos);
  // Drawn selected, the text took its area's centring for good; the cover file shows it.
  platform::queueDialogAnswer(platform::DialogKind::Save, "c:\\front.svc");
  host_.call("onSaveCover", "");
  host_.takeWrites();
  std::ifstream saved(prefix_.driveC() / "front.svc", std::ios::binary);
  std::string line;
  // The sixteenth line is the booklet text, coming after three picture lines and twelve colour
  // lines; \qc is the RTF control word for a centred paragraph.
  for (int i = 0; i < 16; ++i) std::getline(saved, line);
  EXPECT_NE(line.find("Front"), std::string::npos);
  EXPECT_NE(line.find("\\qc"), std::string::npos) << line;

  // A second click on the selected area clears the selection.
  click(kBooklet1);
  EXPECT_EQ(writesOf(host_), Writes{"Textbufferdruck="});

  // Either spine takes the text for both.
  host_.call("onSetzeSzene", "inlay");
  host_.takeWrites();
  // Selecting a spine; the text then inserted is the second, plain argument.
  click(kInlay3);
  host_.takeWrites();
  call2("TextEinf\xFCgen", "{\\rtf1 ignored}", "Artist - Album");
  host_.takeWrites();
  click(kInlay3);
  // The first click clears the selection of one spine and the second selects the other, publishing
  // the text both now share.
  click(kInlay2);
  writes = host_.takeWrites();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_NE(writes[1].value.find("Artist - Album"), std::string::npos);

  // A selection of another scene stores nothing, but the cover still counts as changed.
  click(kInlay2);
  // Clearing the spine selection and selecting the inlay's back area, which then stays selected
  // after the switch to the label.
  click(kInlay1);
  host_.call("onSetzeSzene", "label");
  host_.takeWrites();
  host_.call("onInsertText", "{\\rtf1 wrong place}");
  writes = host_.takeWrites();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].variable, "Textbufferdruck");
  EXPECT_EQ(writes[0].value, "");  // the inlay's back text was never set
  EXPECT_EQ(writes[1].variable, "Saved");

  // Between two areas nothing changes.
  click(kBetweenLabel2And3);
  EXPECT_EQ(writesOf(host_), Writes{"Textbufferdruck="});
}

TEST_F(Cover, HandPointerOverTextAreas) {
  host_.call("onSetzeSzene", "label");
  const std::pair<Spot, const char*> cases[] = {
      {kLabel1, "hand"}, {kBetweenLabel2And3, "arrow"}, {kLabel2, "hand"}, {{5, 5}, "arrow"},
      {{64 * 15, 60 * 15}, "arrow"},  // the edge itself is outside
      {{65 * 15, 60 * 15}, "hand"}};
  // Each move must be accepted, and the pointer shape follows the text areas of the current scene;
  // at 15 twips per pixel, pixel 64 is the left edge and counts as outside, pixel 65 inside.
  for (const auto& [spot, shape] : cases) {
    EXPECT_TRUE(surface()->mouse(platform::MouseAction::Move, spot.x, spot.y));
    EXPECT_EQ(surface()->pointerShape(), shape) << spot.x << "," << spot.y;
  }
  host_.call("onSetzeSzene", "booklet");
  surface()->mouse(platform::MouseAction::Move, kLabel2.x, kLabel2.y);
  EXPECT_EQ(surface()->pointerShape(), "hand");  // booklet1 lies there too
  surface()->mouse(platform::MouseAction::Move, 20 * 15, kLabel2.y);
  // At pixel 20 the point is outside every booklet area.
  EXPECT_EQ(surface()->pointerShape(), "arrow");
}

// The control keeps the twips per pixel it saw when it was created: made at 12 and switched to 15
// afterwards, it still puts pixel 65 inside and pixel 63 outside at 12 twips per pixel.
TEST(CoverScreen, AreasFollowTheScreensTwipsPerPixel) {
  testsupport::TempPrefix prefix{kPdfPrinterIni};
  platform::setTwipsPerPixel(12);
  testsupport::ControlHost host{"sv_druck.dll", "DruckCtrl", "Druck", "Big"};
  platform::setTwipsPerPixel(15);
  host.call("onEngine", "new");
  host.call("onSetzeSzene", "label");
  host.control()->mouse(platform::MouseAction::Move, 65 * 12, 60 * 12);
  EXPECT_EQ(host.control()->pointerShape(), "hand");
  host.control()->mouse(platform::MouseAction::Move, 63 * 12, 60 * 12);
  EXPECT_EQ(host.control()->pointerShape(), "arrow");
}

}  // namespace
