/*
 * Converts bytes to Base64 with line breaks and back. The encoder sends the same steps through a
 * sink twice, first counting and then writing, so the size check matches the output exactly. The
 * decoder makes one pass, gathering four alphabet characters into three bytes. Both report only
 * through the written count.
 */
#include "toolkit/text/base64.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// One above the largest digit, so it stays distinct from data while its low six bits are zero.
constexpr int kPad = 64;

// 0-63, kPad for "=", -1 outside the alphabet.
int valueOf(uint8_t c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  if (c == '=') return kPad;
  return -1;
}

// Counts, or writes when `out` is given; the same steps either way.
class Sink {
 public:
  explicit Sink(char* out) : out_(out) {}
  void put(char c) {
    if (out_ != nullptr) out_[n_] = c;
    ++n_;
  }
  uint64_t count() const { return n_; }

 private:
  char* out_;
  uint64_t n_ = 0;
};

void encode(Sink& s, const uint8_t* in, uint32_t length, uint32_t line, uint32_t indent, bool cr) {
  const uint32_t full = length / 3, rest = length % 3;
  // Signed, so it can pass zero: a line of 10 leaves 6, 2, -2 and breaks after 12 characters, and
  // 0 breaks after each group.
  int64_t budget = line;
  auto lineBreak = [&] {
    if (cr) s.put('\r');
    s.put('\n');
  };
  for (uint32_t g = 0; g < full; ++g) {
    const uint8_t* p = in + 3 * g;
    s.put(kAlphabet[p[0] >> 2]);
    s.put(kAlphabet[((p[0] & 0x03) << 4) | (p[1] >> 4)]);
    s.put(kAlphabet[((p[1] & 0x0F) << 2) | (p[2] >> 6)]);
    s.put(kAlphabet[p[2] & 0x3F]);
    budget -= 4;
    // When a partial group follows, the last full group breaks only if its line is used up.
    if (budget <= 0 || (g + 1 == full && rest == 0)) {
      lineBreak();
      budget = line;
      for (uint32_t k = 0; k < indent; ++k) s.put(' ');
    }
  }
  if (rest != 0) {
    const uint8_t* p = in + 3 * full;
    const uint8_t b1 = rest == 2 ? p[1] : 0;
    s.put(kAlphabet[p[0] >> 2]);
    s.put(kAlphabet[((p[0] & 0x03) << 4) | (b1 >> 4)]);
    s.put(rest == 2 ? kAlphabet[(b1 & 0x0F) << 2] : '=');
    s.put('=');
    lineBreak();
  }
}

}  // namespace

void enc64(char* out, uint32_t size, uint32_t* written, const uint8_t* in, uint32_t length,
           uint32_t line, uint32_t indent, int32_t cr) {
  if (written == nullptr) return;
  *written = 0;
  // The shortest text is one group and its break: 5 characters, or 6 with CR.
  if (out == nullptr || in == nullptr || length < 1 || size <= (cr ? 5u : 4u)) return;
  Sink sizing(nullptr);
  encode(sizing, in, length, line, indent, cr != 0);
  if (sizing.count() > size) return;  // refused whole rather than cut
  Sink sink(out);
  encode(sink, in, length, line, indent, cr != 0);
  *written = static_cast<uint32_t>(sink.count());
}

void dec64(uint8_t* out, uint32_t size, uint32_t* written, const char* text) {
  if (written == nullptr) return;
  *written = 0;
  if (out == nullptr || text == nullptr || size <= 3) return;
  // A group stores three bytes even when padded, so it must start below this bound.
  const uint32_t end = size - 3;
  uint32_t pos = 0;
  int v[4];
  int have = 0;
  for (const char* t = text; *t != 0 && pos < end; ++t) {
    const int x = valueOf(static_cast<uint8_t>(*t));
    if (x < 0) continue;
    v[have++] = x;
    if (have < 4) continue;
    have = 0;
    const int a = v[0] & 0x3F, b = v[1] & 0x3F, c = v[2] & 0x3F, d = v[3] & 0x3F;
    out[pos] = static_cast<uint8_t>((a << 2) | (b >> 4));
    out[pos + 1] = static_cast<uint8_t>(((b & 0x0F) << 4) | (c >> 2));
    out[pos + 2] = static_cast<uint8_t>(((c & 0x03) << 6) | d);
    pos += 3;
    // TQ== gives 19, 16, 64, 64: 4D 00 00 is stored and pos keeps one byte; a later group
    // overwrites the rest.
    if (v[2] == kPad) --pos;
    if (v[3] == kPad) --pos;
  }
  *written = pos;
}
