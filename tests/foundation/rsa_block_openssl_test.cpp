// RSA blocks checked against an implementation that shares no code with
// ours: the openssl command. Round trips through our own two sides would
// pass even if both made the same mistake.
#include "foundation/rsaBlock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Runs the openssl command line (our own fixed arguments in a folder of ours).
bool Openssl(const std::string& arguments) { return std::system(("openssl " + arguments + " 2>/dev/null").c_str()) == 0; }

class RsaAgainstOpenssl : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl command";
    ASSERT_TRUE(Openssl("genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out " + Path("key.pem")));
    ASSERT_TRUE(Openssl("pkey -in " + Path("key.pem") + " -pubout -out " + Path("pub.pem")));
    public_pem_ = Read(Path("pub.pem"));
  }
  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }

  testsupport::TempDir dir_;
  std::string public_pem_;
};

// A CRC signed by openssl (PKCS #1 v1.5 type 1 over the raw bytes, as the
// server signs its replies) opens with our public-key side.
TEST_F(RsaAgainstOpenssl, OpensABlockOpensslSigned) {
  const std::string crc("\x12\x34\xAB\xCD", 4);
  Write(Path("crc.bin"), crc);
  ASSERT_TRUE(Openssl("pkeyutl -sign -inkey " + Path("key.pem") + " -pkeyopt rsa_padding_mode:pkcs1 -in " +
                      Path("crc.bin") + " -out " + Path("sig.bin")));
  std::string block = Read(Path("sig.bin"));
  ASSERT_EQ(block.size(), kRsaBlockSize);
  unsigned char opened[512];
  std::size_t length = sizeof opened;
  ASSERT_TRUE(RsaPublicDecryptBlock(public_pem_, reinterpret_cast<const unsigned char*>(block.data()), opened,
                                    &length));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(opened), length), crc);
}

// A block we encrypt with the public key is what openssl decrypts with the
// private key (type-2 padding).
TEST_F(RsaAgainstOpenssl, EncryptsABlockOpensslDecrypts) {
  const std::string data("\x01\x02\x03\x04", 4);
  std::string block;
  ASSERT_TRUE(RsaPublicEncryptBlock(public_pem_, data, block));
  ASSERT_EQ(block.size(), kRsaBlockSize);
  Write(Path("block.bin"), block);
  ASSERT_TRUE(Openssl("pkeyutl -decrypt -inkey " + Path("key.pem") + " -pkeyopt rsa_padding_mode:pkcs1 -in " +
                      Path("block.bin") + " -out " + Path("plain.bin")));
  EXPECT_EQ(Read(Path("plain.bin")), data);
}

}  // namespace
