#include <gtest/gtest.h>

#include "vriq/vriq_version.h"

namespace {

// The marker's name spells the interface version 3.1.0; its value is that version.
TEST(Version, BuildMarkerCarriesInterfaceVersion) {
  EXPECT_EQ(VeRsIoN_3_1_0_0_1_Release_20050815_1238, 0x30100);
}

}  // namespace
