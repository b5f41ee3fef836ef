/*
 * Checks both directions of the signed exchange. EncodeSignedQuery appends the nonce to a query,
 * packs it behind a flags word and an optional checksum header, and puts the result into the path
 * as escaped Base64. Replies are packed with the catalogue server's own codec and opened by
 * DecodeSignedReply, which is given the flags and nonce of the request. Tests of refusals damage
 * or replace one part of a packet and also check that the output string stays unchanged.
 */
#include "foundation/signedQuery.h"

#include <gtest/gtest.h>

#include "foundation/base64.h"
#include "foundation/checksums.h"
#include "foundation/replaceAll.h"
#include "foundation/rsaBlock.h"
#include "foundation/signedPacket.h"
#include "tests/foundation/rsa_test_keys.h"
#include "tools/catalogue-server/signed_codec.h"

namespace {

using testsupport::MakeRsaTestKey;
using testsupport::RsaTestKey;

// Made at first use and then shared, since generating RSA keys is slow. 1024 bits give the
// 128-byte block that the packet layout expects.
const RsaTestKey& Key() {
  static RsaTestKey key = MakeRsaTestKey(1024);
  return key;
}

// The packed bytes of a request text "<path>?v_=<escaped Base64>".
std::string PackedBytes(const std::string& request) {
  std::string escaped = request.substr(request.find("?v_=") + 4);
  escaped = ReplaceAll(escaped, "%2F", "/");
  escaped = ReplaceAll(escaped, "%3D", "=");
  escaped = ReplaceAll(escaped, "%2B", "+");
  return Base64DecodeText(escaped);
}

// Takes its argument by value because ScrambleBytes works in place.
std::string Scrambled(std::string text) {
  ScrambleBytes(text);
  return text;
}

TEST(SignedQueryPrimitives, ChecksumsScrambleAndBase64) {
  // These are the standard check values of the two CRCs for the text "123456789". They pin the
  // polynomial, start value and bit order, which a round trip would not.
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc16Xmodem("123456789"), 0x31C3);
  EXPECT_EQ(Crc16Xmodem(""), 0);
  EXPECT_EQ(ScrambleByte(0x12), 0xDE);
  EXPECT_EQ(ScrambleByte(0xDE), 0x12);
  // Scrambling is its own inverse for all 256 byte values, so one function serves both directions.
  for (int b = 0; b < 256; ++b) EXPECT_EQ(ScrambleByte(ScrambleByte(static_cast<unsigned char>(b))), b);

  EXPECT_EQ(Base64EncodeText("ab?"), "YWI/");
  EXPECT_EQ(Base64EncodeText("a"), "YQ==");
  EXPECT_EQ(Base64DecodeText("YWI/"), "ab?");
  EXPECT_EQ(Base64DecodeText("YQ==YWI/"), "a");  // '=' ends decoding
  EXPECT_EQ(Base64DecodeText("YWE"), "aa");
  EXPECT_EQ(Base64DecodeW(u"YW\r\nI/"), "ab?");
  std::string long_text(100, 'x');
  std::string wrapped = Base64Encode(long_text);
  // 100 bytes become 136 Base64 characters. The first line holds 76 of them, so the line break
  // sits at index 76 and 60 characters follow.
  EXPECT_EQ(wrapped.substr(76, 2), "\r\n");
  EXPECT_EQ(Base64DecodeText(ReplaceAll(wrapped, "\r\n", "")), long_text);
  EXPECT_EQ(ReplaceAll("aXbXc", "X", ""), "abc");
  // The replacement contains the search text. The scan must continue after what it inserted, or it
  // would never end.
  EXPECT_EQ(ReplaceAll("aa", "a", "aa"), "aaaa");
}

TEST(SignedQuery, PackedLayoutPerFlags) {
  std::string request;
  // Flags 1: the flags, then the scrambled query; no CRC.
  ASSERT_TRUE(EncodeSignedQuery("https://h", 1, "42", "/p/x?a=1&b=2", "", request));
  EXPECT_EQ(request.substr(0, 8), "/p/x?v_=");
  std::string packed = PackedBytes(request);
  // Four bytes of flags in little-endian order are followed directly by the body. The nonce is
  // joined with '&' because the path already has a query.
  EXPECT_EQ(packed, LittleEndian32(1) + Scrambled("a=1&b=2&nonce=42"));

  // A path without '?': the query is the nonce alone. Flags 2: plain CRC.
  ASSERT_TRUE(EncodeSignedQuery("https://h", 2, "7", "/p", "", request));
  packed = PackedBytes(request);
  // The CRC covers the plain query including the nonce. The body stays readable because flag 1,
  // which scrambles it, is not set.
  EXPECT_EQ(packed, LittleEndian32(2) + LittleEndian32(Crc32("nonce=7")) + "nonce=7");

  // Flags 7: 4 + 128 bytes of header, the RSA block opens to the CRC.
  ASSERT_TRUE(EncodeSignedQuery("https://h", 7, "9", "/q?s=1", Key().public_pem, request));
  packed = PackedBytes(request);
  // With an 11-byte query the packet is 4 + 128 + 11 = 143 bytes long.
  ASSERT_EQ(packed.size(), 4 + kRsaBlockSize + std::string("s=1&nonce=9").size());
  EXPECT_EQ(packed.substr(0, 4), LittleEndian32(7));
  EXPECT_EQ(packed.substr(4 + kRsaBlockSize), Scrambled("s=1&nonce=9"));
  SignedRequest opened;
  std::string error;
  // The packet is encoded again without URL escapes, since the server's decoder is handed plain
  // Base64 here.
  ASSERT_TRUE(DecodeSignedRequest(Base64EncodeText(packed), Key().private_pem, opened, error)) << error;
  EXPECT_EQ(opened.fields["s"], "1");
  EXPECT_EQ(opened.nonce, "9");
}

TEST(SignedQuery, EscapingAndLimits) {
  std::string request;
  // Over many queries the Base64 text holds '+', '/' and '='; only their
  // escapes remain, none is escaped twice, and the packed bytes come back.
  bool plus = false, slash = false, equals = false;
  // Values are 1 to 5 printable characters, codes 33 to 126. The packet is then 15 to 19 bytes
  // long, which covers all the Base64 paddings: 15 needs none, 16 needs two '=' and 17 needs one.
  for (int i = 0; i < 300; ++i) {
    std::string value;
    for (int k = 0; k <= i % 5; ++k) value += static_cast<char>(33 + (i * 31 + k * 17) % 94);
    std::string query = "/p?x=" + value;
    ASSERT_TRUE(EncodeSignedQuery("https://h", 1, "1", query, "", request));
    std::string escaped = request.substr(request.find("?v_=") + 4);
    EXPECT_EQ(escaped.find_first_of("+/="), std::string::npos);
    // "%25" is an escaped percent sign, so finding it would mean that an escape had been escaped
    // again.
    EXPECT_EQ(escaped.find("%25"), std::string::npos);
    EXPECT_EQ(PackedBytes(request), LittleEndian32(1) + Scrambled("x=" + value + "&nonce=1"));
    plus = plus || escaped.find("%2B") != std::string::npos;
    slash = slash || escaped.find("%2F") != std::string::npos;
    equals = equals || escaped.find("%3D") != std::string::npos;
  }
  EXPECT_TRUE(plus && slash && equals);

  // The slash makes this 1023 characters, the longest accepted here; one more is refused. The
  // failed calls must leave the request as it was.
  EXPECT_TRUE(EncodeSignedQuery("https://h", 1, "1", "/" + std::string(1022, 'a'), "", request));
  request = "unchanged";
  EXPECT_FALSE(EncodeSignedQuery("https://h", 1, "1", "/" + std::string(1023, 'a'), "", request));
  EXPECT_FALSE(EncodeSignedQuery("https://h", 1, "1", "", "", request));
  EXPECT_EQ(request, "unchanged");
}

// Flags 7 call for an RSA block of exactly 128 bytes. A 2048-bit key would make 256 bytes and a
// 512-bit key 64, so neither fits the fixed header.
TEST(SignedQuery, KeysOfOtherSizesOrFormsAreRefused) {
  std::string request;
  EXPECT_FALSE(EncodeSignedQuery("https://h", 7, "1", "/p", "", request));
  EXPECT_FALSE(EncodeSignedQuery("https://h", 7, "1", "/p", "not a key", request));
  EXPECT_FALSE(EncodeSignedQuery("https://h", 7, "1", "/p", MakeRsaTestKey(2048).public_pem, request));
  EXPECT_FALSE(EncodeSignedQuery("https://h", 7, "1", "/p", MakeRsaTestKey(512).public_pem, request));
}

TEST(SignedReply, AcceptsWhatTheServerPacks) {
  for (std::uint32_t flags : {0u, 1u, 2u, 3u, 4u, 7u}) {
    std::string packed, text;
    ASSERT_TRUE(EncodeSignedReply(flags, R"({"status":"SUCCESS"})", "123", Key().private_pem, packed));
    ASSERT_TRUE(DecodeSignedReply(flags, "123", packed, Key().public_pem, text)) << "flags " << flags;
    EXPECT_EQ(text, R"({"status":"SUCCESS"})");
  }
}

TEST(SignedReply, RejectsTamperedForgedOrForeignReplies) {
  const std::string json = R"({"status":"SUCCESS","v":1})";
  std::string good;
  ASSERT_TRUE(EncodeSignedReply(7, json, "555", Key().private_pem, good));
  std::string bytes = Base64DecodeText(good);

  struct Case {
    const char* what;
    std::string raw;
    std::string nonce;
  };
  std::string wrong_crc;
  ASSERT_TRUE(EncodeSignedReply(3, json, "555", Key().private_pem, wrong_crc));
  std::string crc_bytes = Base64DecodeText(wrong_crc);
  // The flags fill bytes 0 to 3, so index 4 is the first byte of the plain CRC.
  crc_bytes[4] = static_cast<char>(crc_bytes[4] ^ 1);
  std::string body_changed = bytes;
  // Only the last body byte changes. The RSA block still opens, but the CRC inside it no longer
  // matches the body.
  body_changed.back() = static_cast<char>(body_changed.back() ^ 0x10);
  std::string forged;
  ASSERT_TRUE(EncodeSignedReply(7, json, "555", MakeRsaTestKey(1024).private_pem, forged));
  // The explicit length 8 keeps the zero byte: seven characters of JSON plus the terminator.
  // Without it the string would end at the brace.
  std::string zero_in_body = LittleEndian32(0) + std::string("{\"a\":1}\0", 8) + NonceObject("555");

  std::vector<Case> cases = {
      {"wrong plain CRC", Base64EncodeText(crc_bytes), "555"},
      {"body changed under the RSA CRC", Base64EncodeText(body_changed), "555"},
      {"signed with another key", forged, "555"},
      {"another request's nonce", good, "556"},
      {"flag 4 but shorter than 132 bytes", Base64EncodeText(bytes.substr(0, 131)), "555"},
      {"shorter than the flags", Base64EncodeText("abc"), "555"},
      {"a zero byte in the body", Base64EncodeText(zero_in_body), "555"},
      {"FAILED only inside, not at the top", R"({"data":{"status":"FAILED"}})", "555"},
      {"FAILED text in a packed reply without the nonce",
       Base64EncodeText(LittleEndian32(0) + R"({"status":"FAILED"})"), "555"},
  };
  for (const Case& c : cases) {
    std::string text = "kept";
    EXPECT_FALSE(DecodeSignedReply(7, c.nonce, c.raw, Key().public_pem, text)) << c.what;
    EXPECT_EQ(text, "kept") << c.what;
  }
}

// A forger without the key answers a signed request with a weaker packet of
// its own choosing: refused, whatever it holds.
TEST(SignedReply, RefusesAReplyWeakerThanItsRequest) {
  // The reply states its own flags, and they are held against those of the request. A request with
  // flag 4 needs a reply with flag 4; one with flag 2 but not 4 accepts either 2 or 4. Flag 1 only
  // scrambles and is not required: request 7 accepts reply 4, and request 1 accepts reply 0.
  struct Case {
    std::uint32_t request, reply;
    bool accepted;
  } cases[] = {
      {7, 0, false}, {7, 1, false}, {7, 2, false}, {7, 3, false}, {7, 4, true}, {7, 7, true},
      {3, 0, false}, {3, 1, false}, {3, 2, true},  {3, 4, true},  {1, 0, true}, {0, 0, true},
  };
  for (const Case& c : cases) {
    std::string packed, text;
    ASSERT_TRUE(EncodeSignedReply(c.reply, R"({"status":"SUCCESS"})", "9", Key().private_pem, packed));
    EXPECT_EQ(DecodeSignedReply(c.request, "9", packed, Key().public_pem, text), c.accepted)
        << "request " << c.request << ", reply " << c.reply;
  }
}

// The raw JSON carries neither checksum nor nonce and is still passed on, because its top-level
// status is FAILED. A true result therefore does not mean that the request succeeded, and callers
// must read the status.
TEST(SignedReply, UnpackedTopLevelFailureGoesThroughUnchanged) {
  std::string text;
  const std::string raw = R"({"status":"FAILED","msg":"no such soft"})";
  ASSERT_TRUE(DecodeSignedReply(7, "1", raw, Key().public_pem, text));
  EXPECT_EQ(text, raw);
}

}  // namespace
