#include "imgblend/imgblend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kUntouched = 0xEE;

// A 24-bit picture whose rows say where they came from: byte 0 the picture's id, bytes 1 and 2 the row.
struct Picture {
  Picture(int id, int width, int height) : width(width), height(height) {
    rowLength = (width * 3 + 3) / 4 * 4;
    bytes.assign(static_cast<size_t>(rowLength) * height, kUntouched);
    if (id < 0) return;
    for (int row = 0; row < height; ++row) {
      uint8_t* at = bytes.data() + static_cast<size_t>(row) * rowLength;
      for (int k = 0; k < rowLength; ++k) at[k] = static_cast<uint8_t>(id * 16 + k);
      at[0] = static_cast<uint8_t>(id);
      at[1] = static_cast<uint8_t>(row & 0xFF);
      at[2] = static_cast<uint8_t>(row >> 8);
    }
  }
  // "0:12": row 12 of picture 0; "-": never written.
  std::string label(int row) const {
    const uint8_t* at = bytes.data() + static_cast<size_t>(row) * rowLength;
    if (at[0] == kUntouched) return "-";
    return std::to_string(at[0]) + ":" + std::to_string(at[1] | at[2] << 8);
  }
  int width, height, rowLength;
  std::vector<uint8_t> bytes;
};

class ImageBlend : public ::testing::Test {
 protected:
  // The settings are the process's: every test starts from the ones the library starts with.
  ImageBlend() {
    SetSource0(nullptr, 0, 0);
    SetSource1(nullptr, 0, 0);
    SetDestination(nullptr, 0, 0);
    SetParam("Slice", 30);
    SetParam("Delay", 2000);
  }
  void setUp(Picture& old, Picture& fresh, Picture& destination) {
    SetSource0(old.bytes.data(), old.width, old.height);
    SetSource1(fresh.bytes.data(), fresh.width, fresh.height);
    SetDestination(destination.bytes.data(), destination.width, destination.height);
  }
  // Rows of the new picture in each slice, checking that they are the slice's last rows of the new
  // picture at its top, and that the others are the old picture's own rows.
  static std::vector<int> newRowsPerSlice(const Picture& destination, int slice, int rows) {
    std::vector<int> counts;
    for (int first = 0; first <= rows; first += slice) {
      int height = std::min(slice, rows - first), fresh = 0;
      while (fresh < height && destination.label(first + fresh)[0] == '1') ++fresh;
      for (int k = 0; k < height; ++k) {
        std::string expected = k < fresh ? "1:" + std::to_string(first + height - fresh + k) : "0:" + std::to_string(first + k);
        EXPECT_EQ(destination.label(first + k), expected) << "row " << first + k;
      }
      counts.push_back(fresh);
    }
    return counts;
  }
};

TEST_F(ImageBlend, SlicesRollInFromTheEndOfTheBuffer) {
  Picture old(0, 8, 100), fresh(1, 8, 100), destination(-1, 8, 100);
  setUp(old, fresh, destination);
  struct Case {
    float progress;
    std::vector<int> newRows;  // slices 0..3, the last one of 10 rows
  };
  const Case cases[] = {
      {0.0f, {0, 0, 0, 0}},      {0.5f, {12, 14, 16, 10}},  {1.0f, {30, 30, 30, 10}},
      {0.1f, {0, 0, 1, 3}},      {-3.0f, {0, 0, 0, 0}},     {7.0f, {30, 30, 30, 10}},
      {NAN, {0, 0, 0, 0}},       {0.99f, {29, 30, 30, 10}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Blend(c.progress), 1);
    EXPECT_EQ(newRowsPerSlice(destination, 30, 100), c.newRows) << "progress " << c.progress;
  }
}

TEST_F(ImageBlend, ParametersByExactName) {
  Picture old(0, 4, 900), fresh(1, 4, 900), destination(-1, 4, 900);
  setUp(old, fresh, destination);
  EXPECT_NE(SetParam("slice", 10), 0);  // ignored: still 30 rows a slice
  EXPECT_NE(SetParam("delay", 9000), 0);
  EXPECT_EQ(SetParam("Delay", 2500), 0);
  EXPECT_NE(SetParam(nullptr, 1), 0);
  Blend(1.0f);
  // 30 slices 2.5 rows apart: total 2 * 30 + 30 = 90, so slice 0 reaches 90 - 30 * 2.5 = 15 of its 30 rows.
  std::vector<int> counts = newRowsPerSlice(destination, 30, 900);
  EXPECT_EQ(counts.front(), 15);
  EXPECT_EQ(counts[1], 17);  // 90 - 29 * 2.5 = 17.5, cut
  EXPECT_EQ(counts.back(), 0);  // the empty rest slice

  EXPECT_NE(SetParam("Slice", 100), 0);  // 9 slices of 100 rows, cut anew from the rows set: total 118
  Blend(1.0f);
  EXPECT_EQ(newRowsPerSlice(destination, 100, 900), std::vector<int>({95, 98, 100, 100, 100, 100, 100, 100, 100, 0}));
}

TEST_F(ImageBlend, ComposesOnlyTheRowsAndBytesAllPicturesHave) {
  // Heights 100, 80, 90: 80 rows; widths 5, 4, 6: rows of 16, 12 and 20 bytes, 12 of each are copied.
  Picture old(0, 5, 100), fresh(1, 4, 80), destination(-1, 6, 90);
  setUp(old, fresh, destination);
  Blend(0.5f);
  EXPECT_EQ(newRowsPerSlice(destination, 30, 80).size(), 3u);
  for (int row = 0; row < 90; ++row) {
    const uint8_t* at = destination.bytes.data() + row * destination.rowLength;
    for (int k = 0; k < destination.rowLength; ++k) {
      bool written = row < 80 && k < 12;
      if (written != (at[k] != kUntouched)) ADD_FAILURE() << "row " << row << " byte " << k;
    }
  }
}

TEST_F(ImageBlend, WithoutItsPicturesOrSlicesBlendWritesNothing) {
  Picture old(0, 4, 60), fresh(1, 4, 60), destination(-1, 4, 60), small(1, 4, 20);
  const std::vector<uint8_t> blank = destination.bytes;
  auto unchanged = [&] { return Blend(1.0f) == 1 && destination.bytes == blank; };

  SetDestination(destination.bytes.data(), 4, 60);
  EXPECT_TRUE(unchanged()) << "no sources";
  SetSource0(old.bytes.data(), 4, 60);
  SetSource1(fresh.bytes.data(), 4, 60);
  SetDestination(nullptr, 4, 60);
  EXPECT_TRUE(unchanged()) << "no destination";

  SetParam("Slice", 0);  // before the destination
  SetDestination(destination.bytes.data(), 4, 60);
  EXPECT_TRUE(unchanged()) << "slice 0";
  SetParam("Slice", -5);  // after it
  EXPECT_TRUE(unchanged()) << "slice -5";

  SetSource1(small.bytes.data(), 4, 20);  // now fewer rows than the 60 composed
  SetParam("Slice", 30);
  EXPECT_TRUE(unchanged()) << "a source too short";

  SetSource1(fresh.bytes.data(), 4, 60);
  Blend(1.0f);
  EXPECT_EQ(newRowsPerSlice(destination, 30, 60), std::vector<int>({30, 30, 0}));
}

TEST_F(ImageBlend, DestinationSetBeforeTheSourcesComposesNoRows) {
  Picture old(0, 4, 60), fresh(1, 4, 60), destination(-1, 4, 60);
  const std::vector<uint8_t> blank = destination.bytes;
  SetDestination(destination.bytes.data(), 4, 60);
  SetSource0(old.bytes.data(), 4, 60);
  SetSource1(fresh.bytes.data(), 4, 60);
  EXPECT_EQ(Blend(1.0f), 1);
  EXPECT_EQ(destination.bytes, blank);
}

}  // namespace
