// The reader of a reply that is only the version word, as Create Organizational CA gets
// it: the version asked for, in exactly four bytes.

#include <gtest/gtest.h>

#include "ca/org_ca/org_ca_request.h"
#include "vriq/vriq_codes.h"

namespace {

TEST(VersionReply, Cases) {
  const uint8_t three[4] = {3, 0, 0, 0}, five[5] = {3, 0, 0, 0, 0};
  EXPECT_EQ(vriq::ca::readVersionReply(three, 4, 3), 0);
  EXPECT_EQ(vriq::ca::readVersionReply(three, 4, 2), VRIQ_ERR_VERSION_MISMATCH);
  EXPECT_EQ(vriq::ca::readVersionReply(three, 3, 3), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(vriq::ca::readVersionReply(five, 5, 3), VRIQ_ERR_BAD_PARAMETER);
}

}  // namespace
