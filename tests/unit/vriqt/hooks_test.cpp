/*
 * Installs functions in the toolkit's trace and CRL reader hooks and checks what passes through
 * them in both directions. The fake readers build lists from zeroed C heap records, and one also
 * copies its arguments into last_call for the test to inspect. A hook stays installed until it is
 * released, so the fixture releases both after each test and empties the captured lines before the
 * next one.
 */
#include "trace_capture.h"
#include "vriq/vriq_codes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

class ToolkitHooks : public ::testing::Test {
 protected:
  void SetUp() override { captured_traces().clear(); }
  void TearDown() override {
    VRIQT_ReleaseTrace();
    VRIQT_ReleaseReadCRL();
  }
};

// The node and its buffer are separate C heap blocks that go to whoever frees the list. The buffer
// has no terminator, so length alone bounds it: "arl" gives 3. Zeroed memory leaves next null,
// which ends the list.
crl_ListNode *make_node(const char *text) {
  auto *node = static_cast<crl_ListNode *>(std::calloc(1, sizeof(crl_ListNode)));
  size_t n = std::strlen(text);
  node->buffer = static_cast<uint8_t *>(std::malloc(n));
  std::memcpy(node->buffer, text, n);
  node->position = node->buffer;
  node->length = static_cast<uint32_t>(n);
  return node;
}

// What the reader saw, and what it hands back.
struct ReaderCall {
  std::u16string dn;
  uint32_t context = 0;
  // Starting at 99 lets the later comparison with 0 show that the reader really received zeros.
  uint32_t reserved1 = 99, reserved2 = 99;
};
ReaderCall last_call;

int32_t two_list_reader(const char16_t *dn, crl_List **list, uint32_t r1, uint32_t context, uint32_t r2) {
  last_call = ReaderCall{dn, context, r1, r2};
  *list = static_cast<crl_List *>(std::calloc(1, sizeof(crl_List)));
  (*list)->first = make_node("crl-bytes");
  (*list)->first->next = make_node("arl");
  return 0;
}

int32_t failing_reader(const char16_t *, crl_List **list, uint32_t, uint32_t, uint32_t) {
  // Fails on the second list but leaves the first one behind.
  *list = static_cast<crl_List *>(std::calloc(1, sizeof(crl_List)));
  (*list)->first = make_node("first");
  return KVR_ERR_ATTRIBUTE_NOT_FOUND;
}

}  // namespace

TEST(ToolkitRecords, LayoutsKeepTheirLandmarks) {
  // With 8-byte pointers, first fills bytes 512 to 519 and 8 more bytes follow it, which gives
  // 528.
  EXPECT_EQ(offsetof(crl_List, first), 512u);
  EXPECT_EQ(sizeof(crl_List), 528u);
  EXPECT_EQ(offsetof(crl_ListNode, buffer), 0u);
  EXPECT_EQ(offsetof(VRIQ_CertChain, der), 0u);
  EXPECT_EQ(offsetof(VRIQ_CertChain, length), sizeof(void *));
}

TEST_F(ToolkitHooks, TraceGoesThroughTheHookUntilReleased) {
  EXPECT_EQ(VRIQT_SetTrace(nullptr), VRIQ_ERR_BAD_PARAMETER);
  ASSERT_EQ(VRIQT_SetTrace(capture_trace), 0);
  EXPECT_EQ(VRIQT_PKCS12FreeContext(-7), VRIQ_ERR_BAD_PARAMETER);
  ASSERT_EQ(captured_traces().size(), 1u);
  // The text before the space comes from capture_trace: the category, a slash and the flags, both
  // in decimal.
  EXPECT_EQ(captured_traces()[0], "242/128 VRIQT_PKCS12FreeContext: no context -7.");
  EXPECT_EQ(VRIQT_ReleaseTrace(), 0);
  VRIQT_PKCS12FreeContext(-7);
  EXPECT_EQ(captured_traces().size(), 1u);
}

TEST_F(ToolkitHooks, ReadCRLHandsBackTheReadersList) {
  ASSERT_EQ(VRIQT_SetReadCRL(two_list_reader), 0);
  crl_List *list = nullptr;
  ASSERT_EQ(VRIQT_ReadCRL(u".CN=CA.O=Org.T=tree", 0xFFFFFFFFu, &list), 0);
  EXPECT_EQ(last_call.dn, u".CN=CA.O=Org.T=tree");
  EXPECT_EQ(last_call.context, 0xFFFFFFFFu);
  EXPECT_EQ(last_call.reserved1, 0u);
  EXPECT_EQ(last_call.reserved2, 0u);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->first, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(list->first->buffer), list->first->length), "crl-bytes");
  ASSERT_NE(list->first->next, nullptr);
  EXPECT_EQ(list->first->next->length, 3u);
  EXPECT_EQ(list->first->next->next, nullptr);
  VRIQT_FreeCRLList(list);  // the sanitizer build checks that everything is released
}

TEST_F(ToolkitHooks, ReadCRLFailurePassesTheCodeAndFreesPartialLists) {
  ASSERT_EQ(VRIQT_SetReadCRL(failing_reader), 0);
  // A non-null start value proves that the failing call itself clears the output.
  crl_List *list = reinterpret_cast<crl_List *>(0x1);
  EXPECT_EQ(VRIQT_ReadCRL(u".CN=CA", 7, &list), KVR_ERR_ATTRIBUTE_NOT_FOUND);
  EXPECT_EQ(list, nullptr);
}

TEST_F(ToolkitHooks, ReadCRLWithoutReaderOrArguments) {
  ASSERT_EQ(VRIQT_SetTrace(capture_trace), 0);
  crl_List *list = nullptr;
  EXPECT_EQ(VRIQT_SetReadCRL(nullptr), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(VRIQT_ReadCRL(u".CN=CA", -1, &list), VRIQ_ERR_FAILURE);
  // One line in total for the two calls above, so only one of them traces.
  EXPECT_EQ(captured_traces().size(), 1u);
  ASSERT_EQ(VRIQT_SetReadCRL(two_list_reader), 0);
  EXPECT_EQ(VRIQT_ReadCRL(nullptr, -1, &list), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(VRIQT_ReadCRL(u".CN=CA", -1, nullptr), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(VRIQT_ReleaseReadCRL(), 0);
  // Releasing puts back the state before any reader was set, with the same code as the first read.
  EXPECT_EQ(VRIQT_ReadCRL(u".CN=CA", -1, &list), VRIQ_ERR_FAILURE);  // forgotten
  EXPECT_EQ(list, nullptr);
  VRIQT_FreeCRLList(nullptr);
}
