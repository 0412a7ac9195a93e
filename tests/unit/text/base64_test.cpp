// Base64 with line breaks, against libcrypto's EVP encoder and decoder.
#include "core/context/vriq.h"
#include "toolkit/text/base64.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::string encode(const std::string& in, uint32_t size, uint32_t line, uint32_t indent,
                   int32_t cr) {
  std::string out(size + 8, '#');
  uint32_t written = 12345;
  enc64(out.data(), size, &written, reinterpret_cast<const uint8_t*>(in.data()),
        static_cast<uint32_t>(in.size()), line, indent, cr);
  EXPECT_EQ(out[size], '#') << "wrote past the size";
  return out.substr(0, written);
}

std::string decode(const std::string& text, uint32_t size) {
  std::string out(size + 8, '#');
  uint32_t written = 12345;
  dec64(reinterpret_cast<uint8_t*>(out.data()), size, &written, text.c_str());
  EXPECT_EQ(out[size], '#');
  return out.substr(0, written);
}

TEST(Base64, Examples) {
  EXPECT_EQ(encode("abc", 64, 76, 0, 0), "YWJj\n");
  EXPECT_EQ(encode("ab", 64, 76, 0, 0), "YWI=\n");
  EXPECT_EQ(encode("a", 64, 76, 0, 0), "YQ==\n");
  EXPECT_EQ(encode("abc", 64, 76, 2, 1), "YWJj\r\n  ");
  EXPECT_EQ(encode("abcdefg", 64, 4, 1, 0), "YWJj\n ZGVm\n Zw==\n");
  EXPECT_EQ(encode("abcdef", 64, 8, 0, 0), "YWJjZGVm\n");
  EXPECT_EQ(decode("YW Jj", 64), "abc");
  EXPECT_EQ(decode("YWI=", 64), "ab");
  EXPECT_EQ(decode("YQ==", 64), "a");
  EXPECT_EQ(decode("YWJj", 3), "");
  EXPECT_EQ(decode("YWJj", 4), "abc");
  EXPECT_EQ(decode("YWJjZGVm", 6), "abc");  // stops while fewer than four bytes remain
  EXPECT_EQ(decode("YWJjZA", 64), "abc");   // a partial group is dropped
}

TEST(Base64, EncodeRefusesWhatDoesNotFit) {
  EXPECT_EQ(encode("", 64, 76, 0, 0), "");
  EXPECT_EQ(encode("abc", 4, 76, 0, 0), "");
  EXPECT_EQ(encode("abc", 5, 76, 0, 1), "");
  EXPECT_EQ(encode("abc", 6, 76, 0, 1), "YWJj\r\n");
  // The line break and the indentation count against the room as well.
  EXPECT_EQ(encode("abc", 5, 76, 1, 0), "");
  EXPECT_EQ(encode("abc", 6, 76, 1, 0), "YWJj\n ");
  EXPECT_EQ(encode("abcd", 8, 76, 0, 0), "");
  EXPECT_EQ(encode("abcd", 9, 76, 0, 0), "YWJjZA==\n");
}

std::string opensslPem(const std::string& in) {
  // EVP_EncodeUpdate writes lines of 64 characters, each with LF.
  EVP_ENCODE_CTX* ctx = EVP_ENCODE_CTX_new();
  EVP_EncodeInit(ctx);
  std::string out(in.size() * 2 + 80, '\0');
  int n = 0, total = 0;
  EVP_EncodeUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                   reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
  total = n;
  EVP_EncodeFinal(ctx, reinterpret_cast<unsigned char*>(out.data()) + total, &n);
  total += n;
  EVP_ENCODE_CTX_free(ctx);
  return out.substr(0, total);
}

std::string opensslDecode(const std::string& text) {
  EVP_ENCODE_CTX* ctx = EVP_ENCODE_CTX_new();
  EVP_DecodeInit(ctx);
  std::string out(text.size() + 8, '\0');
  int n = 0, total = 0;
  EXPECT_GE(EVP_DecodeUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                             reinterpret_cast<const unsigned char*>(text.data()),
                             static_cast<int>(text.size())),
            0);
  total = n;
  EXPECT_EQ(EVP_DecodeFinal(ctx, reinterpret_cast<unsigned char*>(out.data()) + total, &n), 1);
  total += n;
  EVP_ENCODE_CTX_free(ctx);
  return out.substr(0, total);
}

TEST(Base64, AgreesWithOpenssl) {
  std::mt19937 rng(3);
  for (int i = 0; i < 3000; ++i) {
    std::string in(1 + rng() % 400, '\0');
    for (char& c : in) c = static_cast<char>(rng());
    const std::string want = opensslPem(in);
    // Lines of 64 with LF are the same text, except that a last line that is full gets one
    // line break from us and one from libcrypto: the same.
    const std::string ours = encode(in, static_cast<uint32_t>(want.size() + 16), 64, 0, 0);
    ASSERT_EQ(ours, want) << in.size();
    EXPECT_EQ(decode(ours, static_cast<uint32_t>(in.size() + 4)), in);
    EXPECT_EQ(opensslDecode(encode(in, 2000, 76, 3, 1)), in);
  }
}

}  // namespace

namespace {

// The context's methods forward to the same functions, ready or not.
TEST(Base64, ContextMethodsForward) {
  VRIQ v;
  v.mContextReady = 0;
  char text[16];
  uint32_t written = 0;
  v.Enc64(99, text, sizeof text, &written, reinterpret_cast<const uint8_t*>("ab"), 2, 76, 0, 0);
  EXPECT_EQ(std::string(text, written), "YWI=\n");
  uint8_t bytes[8];
  v.Dec64(99, bytes, sizeof bytes, &written, "YWI=");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), written), "ab");
}

}  // namespace
