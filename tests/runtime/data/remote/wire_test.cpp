// The protocol's own pieces: the run-length coding of payloads, the
// field-list block, the key descriptions of an open and the signed words
// of a reply.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/data/remote/wire.h"

namespace {

using namespace kor;
using bytes = std::vector<unsigned char>;

// Returns the coded form of a payload, or an empty vector when encode declines to code it, so that
// in the table below an empty result means the payload is left as it is.
bytes coded(const bytes& in) {
  bytes out;
  return wire::encode(in.data(), in.size(), out) ? out : bytes{};
}

TEST(Coding, Table) {
  // A run is three bytes: 0x80, the count and the repeated byte. Here 0x32 is 50.
  EXPECT_EQ(coded(bytes(50, 0x20)), (bytes{0x80, 0x32, 0x20}));
  bytes varied;
  for (int i = 0; i < 20; i++) varied.push_back(uint8_t(i == 7 ? 0x80 : 'a' + i));
  // Nineteen plain bytes and a two-byte escape for the single 0x80 would make the 20 bytes longer,
  // so encode declines.
  EXPECT_TRUE(coded(varied).empty()) << "coded it would be 21 bytes";
  EXPECT_TRUE(coded(bytes(10, 0)).empty()) << "10 bytes or less are never coded";
  EXPECT_EQ(coded(bytes(11, 0)), (bytes{0x80, 11, 0}));
  // The count is one byte, so a run ends at 255 and the rest starts another: 300 is 255 and 45.
  EXPECT_EQ(coded(bytes(300, 'x')), (bytes{0x80, 255, 'x', 0x80, 45, 'x'}));
  // A run of three stands as it is; 0x80 bytes are escaped outside runs.
  bytes mixed{1, 1, 1, 0x80, 2, 2, 2, 2, 2, 2, 2, 2, 3};
  EXPECT_EQ(coded(mixed), (bytes{1, 1, 1, 0x80, 0, 0x80, 8, 2, 3}));
}

TEST(Coding, DecodesWhatItCodesAndRefusesOverruns) {
  bytes in(4096, ' ');
  // Ten bytes are copied: nine characters and the string's terminating zero. They put escapes and
  // short literals between two long runs of spaces.
  std::memcpy(in.data() + 100, "\x80\x80 key 42", 10);
  bytes c = coded(in);
  ASSERT_FALSE(c.empty());
  bytes out(4096);
  EXPECT_EQ(wire::decode(c.data(), c.size(), out.data(), out.size()), 4096);
  EXPECT_EQ(out, in);

  unsigned char one[1];
  // A count of zero stands for one literal 0x80, so no run can have length zero.
  const unsigned char esc[] = {0x80, 0x00};
  EXPECT_EQ(wire::decode(esc, 2, one, 1), 1);
  EXPECT_EQ(one[0], 0x80);
  const unsigned char run[] = {0x80, 5, 'z'};
  unsigned char four[4];
  EXPECT_EQ(wire::decode(run, 3, four, 4), -1) << "past the buffer";
  // The length passed in cuts the run off before its byte, and in the next check the escape before
  // its count.
  EXPECT_EQ(wire::decode(run, 2, four, 4), -1) << "ends inside an escape";
  EXPECT_EQ(wire::decode(esc, 1, four, 4), -1);
}

TEST(FieldBlock, CountsThePairsWithTheClosingOne) {
  bytes out;
  wire::put_field_block({{4, 2}, {10, 8}}, out);
  // The leading word counts the bytes after itself: two pairs and the closing zero pair, 3 times
  // 4, make 12. The parser returns 14 because it adds the word. An empty list is the zero word
  // alone, with no closing pair.
  EXPECT_EQ(out, (bytes{0, 12, 0, 4, 0, 2, 0, 10, 0, 8, 0, 0, 0, 0}));
  std::vector<wire::span> back;
  EXPECT_EQ(wire::parse_field_block(out.data(), out.size(), back), 14);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].offset, 10);
  EXPECT_EQ(back[1].length, 8);

  bytes none;
  wire::put_field_block({}, none);
  EXPECT_EQ(none, (bytes{0, 0}));
  EXPECT_EQ(wire::parse_field_block(none.data(), 2, back), 2);
  EXPECT_TRUE(back.empty());

  // The length fits, but the only pair is not followed by a closing one. The next block claims 40
  // bytes and has four.
  bytes open_ended{0, 4, 0, 4, 0, 2};
  EXPECT_EQ(wire::parse_field_block(open_ended.data(), open_ended.size(), back), -1);
  bytes too_long{0, 40, 0, 0, 0, 0};
  EXPECT_EQ(wire::parse_field_block(too_long.data(), too_long.size(), back), -1);
}

TEST(KeyDescs, RoundTripAndRefuseBrokenOnes) {
  key_desc k[2]{};
  k[0].dups_allowed = 0;
  k[0].n_segments = 2;
  k[0].seg[0] = {0, 4, seg_int32};
  k[0].seg[1] = {4, 8, int16_t(seg_bytes | seg_descending)};
  k[1].dups_allowed = 1;
  k[1].n_segments = 1;
  k[1].seg[0] = {12, 8, seg_double};
  bytes out;
  wire::put_key_descs(k, 2, out);
  // Each key takes two words, then three words for each segment: 4 + 12 for the first key and 4 +
  // 6 for the second, 26 bytes in all. The type of the first key's second segment is therefore at
  // bytes 14 and 15.
  EXPECT_EQ(out.size(), size_t(4 + 12 + 4 + 6));
  EXPECT_EQ(out[0] << 8 | out[1], 0);
  EXPECT_EQ(out[14] << 8 | out[15], 0x80);
  std::vector<key_desc> back;
  ASSERT_TRUE(wire::parse_key_descs(out.data(), out.size(), 2, back));
  EXPECT_EQ(back[1].dups_allowed, 1);
  EXPECT_EQ(back[1].seg[0].offset, 12);
  EXPECT_EQ(back[0].seg[1].seg_type, seg_descending);
  EXPECT_FALSE(wire::parse_key_descs(out.data(), out.size() - 1, 2, back));
  EXPECT_FALSE(wire::parse_key_descs(out.data(), out.size(), 1, back)) << "bytes left over";
  // This is the low byte of the first key's segment count, which now asks for more segments than
  // the block holds.
  out[3] = 10;  // ten segments
  EXPECT_FALSE(wire::parse_key_descs(out.data(), out.size(), 2, back));
}

TEST(Headers, WordsAreBigEndianAndTheReplyIsSigned) {
  unsigned char h[10];
  wire::pack(wire::request_head{4, 3, 0x8010, 2, -3}, h);
  // The length -3 goes out in two's complement as 0xFFFD. In the reply below, 0xFFD2 must be read
  // back as -46, not as 65490.
  EXPECT_EQ(bytes(h, h + 10), (bytes{0, 4, 0, 3, 0x80, 0x10, 0, 2, 0xFF, 0xFD}));
  unsigned char r[6] = {0xFF, 0xFF, 0xFF, 0xD2, 0, 18};
  wire::reply_head back = wire::unpack_reply(r);
  EXPECT_EQ(back.result, -1);
  EXPECT_EQ(back.error, -46);
  EXPECT_EQ(back.length, 18);
}

}  // namespace
