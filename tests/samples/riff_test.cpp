/*
 * Checks the RIFF chunk layer. RiffCreateChunk opens a chunk while writing, and RiffAscend closes
 * it, setting its size and padding odd lengths, so nested chunks must be ascended innermost first.
 * RiffDescend looks for a chunk by id or form type from the current file position, but only within
 * the parent's bounds. Sizes that claim more bytes than the file holds are clipped and flagged as
 * truncated, and the search stops there.
 */
#include "platform/riff.h"

#include <gtest/gtest.h>

#include "samples/wav_writer.h"

namespace kv {
namespace {

using namespace kv::test;

TEST(Riff, WrittenChunksGetTheirSizesAndPadBytes) {
  TempFolder dir;
  const std::string path = dir / "out.riff";
  {
    RiffFile f;
    ASSERT_TRUE(RiffOpen(f, path, RiffMode::Create));
    RiffChunk riff{.id = kFourCCRiff, .formType = FourCC('T', 'E', 'S', 'T')};
    ASSERT_TRUE(RiffCreateChunk(f, riff));
    RiffChunk odd{.id = FourCC('o', 'd', 'd', ' ')};
    ASSERT_TRUE(RiffCreateChunk(f, odd));
    // Three data bytes make an odd length, so ascending adds one pad byte.
    ASSERT_EQ(RiffWrite(f, "abc", 3), 3);
    ASSERT_TRUE(RiffAscend(f, odd));
    RiffChunk list{.id = kFourCCList, .formType = FourCC('I', 'N', 'F', 'O')};
    ASSERT_TRUE(RiffCreateChunk(f, list));
    RiffChunk inner{.id = FourCC('x', 'y', 'z', ' ')};
    ASSERT_TRUE(RiffCreateChunk(f, inner));
    ASSERT_EQ(RiffWrite(f, "1234", 4), 4);
    ASSERT_TRUE(RiffAscend(f, inner));
    ASSERT_TRUE(RiffAscend(f, list));
    ASSERT_TRUE(RiffAscend(f, riff));
    // The size is 4 for the form type, plus 12 for "odd " (an 8-byte header, 3 bytes of data and 1
    // pad byte), plus 24 for the LIST (8 header, 4 type and a 12-byte inner chunk), 40 in all.
    EXPECT_EQ(riff.size, 4u + 12u + 24u);
    ASSERT_TRUE(RiffClose(f));
  }
  // The expected bytes are built independently with the Riff and Chunk helpers.
  std::string expected =
      Riff(Chunk("odd ", "abc") + Chunk("LIST", "INFO" + Chunk("xyz ", "1234")), "TEST");
  EXPECT_EQ(ReadBytes(path), expected);
}

TEST(Riff, DescendFindsChunksWithinTheirParentOnly) {
  TempFolder dir;
  const std::string path = dir / "in.riff";
  // A LIST inside the form holds a "data" chunk; the form's own "data" comes after it.
  std::string list = Chunk("LIST", "adtl" + Chunk("data", "inner"));
  // The "junk" chunk sits after the form's end, outside the form's bounds.
  WriteBytes(path, Riff(Chunk("pad ", "x") + list + Chunk("data", "outer")) + Chunk("junk", "z"));
  RiffFile f;
  ASSERT_TRUE(RiffOpen(f, path, RiffMode::Read));
  RiffChunk riff{.formType = FourCC('W', 'A', 'V', 'E')};
  ASSERT_TRUE(RiffDescend(f, riff, nullptr, RiffFind::Riff));
  // The form's data starts after the 8-byte id-and-size header; the form type is counted as part
  // of its data.
  EXPECT_EQ(riff.dataOffset, 8u);

  RiffChunk found{.formType = FourCC('a', 'd', 't', 'l')};
  // The search must skip "pad ", whose one data byte is followed by a pad byte, to reach the LIST
  // of type adtl.
  ASSERT_TRUE(RiffDescend(f, found, &riff, RiffFind::List));  // skips the odd "pad " chunk
  RiffChunk inner{.id = FourCC('d', 'a', 't', 'a')};
  ASSERT_TRUE(RiffDescend(f, inner, &found, RiffFind::Chunk));
  char text[8] = {};
  ASSERT_EQ(RiffRead(f, text, inner.size), 5);
  EXPECT_STREQ(text, "inner");
  ASSERT_TRUE(RiffAscend(f, inner));
  RiffChunk none{.id = FourCC('d', 'a', 't', 'a')};
  // The search stops at the LIST's end, so the outer "data" is not found from inside it.
  EXPECT_FALSE(RiffDescend(f, none, &found, RiffFind::Chunk));  // nothing more in the LIST

  // Ascending moves past the LIST, so the next search in the form finds the outer "data".
  ASSERT_TRUE(RiffAscend(f, found));
  RiffChunk outer{.id = FourCC('d', 'a', 't', 'a')};
  ASSERT_TRUE(RiffDescend(f, outer, &riff, RiffFind::Chunk));
  ASSERT_EQ(RiffRead(f, text, outer.size), 5);
  EXPECT_STREQ(text, "outer");
  RiffChunk junk{.id = FourCC('j', 'u', 'n', 'k')};
  // dataOffset + 4 is just past the form type, where the form's first subchunk begins. The junk
  // chunk lies beyond the form's end, so it is never reached.
  ASSERT_GE(RiffSeek(f, riff.dataOffset + 4, SEEK_SET), 0);
  EXPECT_FALSE(RiffDescend(f, junk, &riff, RiffFind::Chunk));  // it lies after the form
}

TEST(Riff, SizesPastTheEndAreCutAndStopTheSearch) {
  TempFolder dir;
  const std::string path = dir / "cut.riff";
  // The form claims 1000 bytes, a chunk claims 500 of the 6 it has.
  WriteBytes(path,
             Riff(Chunk("big ", "123456", true, 500) + Chunk("data", "x"), "WAVE", "RIFF", 1000));
  RiffFile f;
  ASSERT_TRUE(RiffOpen(f, path, RiffMode::Read));
  RiffChunk riff;
  ASSERT_TRUE(RiffDescend(f, riff, nullptr, RiffFind::Any));
  EXPECT_TRUE(riff.truncated);
  // The form claims 1000 bytes, but its size is clipped to what follows its 8-byte header.
  EXPECT_EQ(riff.size, f.fileSize - 8);
  RiffChunk big{.id = FourCC('b', 'i', 'g', ' ')};
  ASSERT_TRUE(RiffDescend(f, big, &riff, RiffFind::Chunk));
  EXPECT_TRUE(big.truncated);
  // The chunk's size is clipped to the bytes from its data offset to the end of the file.
  EXPECT_EQ(big.size, f.fileSize - big.dataOffset);
  ASSERT_GE(RiffSeek(f, riff.dataOffset + 4, SEEK_SET), 0);
  RiffChunk data{.id = FourCC('d', 'a', 't', 'a')};
  // Since "big " now runs to the end of the file, the "data" chunk after it cannot be reached.
  EXPECT_FALSE(RiffDescend(f, data, &riff, RiffFind::Chunk));  // hidden behind the lying chunk
  // A header cut short is no chunk at all.
  WriteBytes(path, "RIFF\x04");
  ASSERT_TRUE(RiffOpen(f, path, RiffMode::Read));
  RiffChunk any;
  EXPECT_FALSE(RiffDescend(f, any, nullptr, RiffFind::Any));
}

}  // namespace
}  // namespace kv
