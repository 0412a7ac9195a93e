// The directory service's reader of packed info records, on records the library packs (its
// own packer, written apart) and on bytes written by hand.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "services/keys/user_cert_records.h"
#include "user/records/info_record.h"

namespace {

std::u16string packedByTheLibrary(uint32_t vendorID, const char16_t* nickname, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> record;
  std::u16string path;
  EXPECT_EQ(vriq::user::buildInfoRecord(vendorID, nickname, data.data(), uint32_t(data.size()), record), 0);
  EXPECT_EQ(vriq::user::packInfoRecord(record, path), 0);
  if (!path.empty() && path.back() == 0) path.pop_back();  // the value holds the units only
  return path;
}

TEST(ServiceInfoRecord, ReadsWhatTheLibraryPacks) {
  std::vector<uint8_t> escapes;  // zero runs longer than one code, and the escaped bytes
  for (int i = 0; i < 40; ++i) escapes.push_back(0);
  for (int b = 0xDE; b <= 0xF0; ++b) escapes.push_back(uint8_t(b));
  escapes.push_back(0);
  struct Case {
    const char* name;
    uint32_t vendorID;
    const char16_t* nickname;
    std::vector<uint8_t> data;
  };
  const Case cases[] = {
      {"one letter, odd packed length", 3, u"a", {1, 2, 3}},
      {"no data", 0, u"Signatur", {}},
      {"zero runs and escaped bytes", 0xE0EF00, u"\u00e9t\u00e9 \u20ac", escapes},
      {"a long signature", 3, u"mail", std::vector<uint8_t>(512, 0xEF)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string nickname;
    std::vector<uint8_t> data;
    ASSERT_TRUE(kvr::services::readPackedInfoRecord(packedByTheLibrary(c.vendorID, c.nickname, c.data), nickname,
                                                    data));
    EXPECT_EQ(nickname, c.nickname);
    EXPECT_EQ(data, c.data);
    // And what the service packs, the library reads.
    const std::u16string own = kvr::services::packedInfoRecord(c.vendorID, c.nickname, c.data);
    std::vector<uint8_t> record;
    ASSERT_EQ(vriq::user::unpackInfoRecord(own.c_str(), own.size(), 2 * own.size(), record), 0);
    vriq::user::InfoRecord r;
    ASSERT_EQ(vriq::user::parseInfoRecord(record.data(), record.size(), r), 0);
    EXPECT_EQ(r.nickname, c.nickname);
    EXPECT_EQ(std::vector<uint8_t>(r.data, r.data + r.dataLength), c.data);
  }
}

// Records written by hand (before packing): u32 format, [u32 vendor], u16 nickname bytes,
// units, u16 data length, data.
TEST(ServiceInfoRecord, RecordsThatDoNotReadAreRefused) {
  auto packed = [](const std::vector<uint8_t>& record) {
    std::u16string units;
    for (size_t i = 0; i < record.size(); i += 2)
      units.push_back(char16_t(record[i] | (i + 1 < record.size() ? record[i + 1] << 8 : 0)));
    return units;
  };
  std::u16string nickname;
  std::vector<uint8_t> data;
  struct Case {
    const char* name;
    std::u16string path;
    bool reads;
  };
  const Case cases[] = {
      // Compressed: E0 + n - 1 stands for n zero bytes. Format 1 (no vendor field), the
      // nickname "ab" (6 bytes with its zero unit), one data byte.
      {"another format", packed({1, 0xE2, 6, 0xE0, 'a', 0xE0, 'b', 0xE2, 1, 0xE0, 9}), true},
      {"nickname without its zero unit", packed({1, 0xE2, 2, 0xE0, 'a', 0xE2}), false},
      {"zero unit inside the nickname", packed({1, 0xE2, 6, 0xE0, 0xE1, 'b', 0xE4}), false},
      {"odd nickname size", packed({1, 0xE2, 3, 0xE0, 'a', 0xE2}), false},
      {"data past the end", packed({1, 0xE2, 2, 0xE0, 0xE1, 9, 0xE0, 1}), false},
      {"escape without its byte", std::u16string(1, char16_t(0xEF01)), false},
      {"nothing", u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kvr::services::readPackedInfoRecord(c.path, nickname, data), c.reads);
  }
  ASSERT_TRUE(kvr::services::readPackedInfoRecord(cases[0].path, nickname, data));
  EXPECT_EQ(nickname, u"ab");
  EXPECT_EQ(data, std::vector<uint8_t>{9});
}

}  // namespace
