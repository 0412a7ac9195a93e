// Releases of the certificate list by the context and of the working data of chain nodes.
// The sanitizer build's leak checker tells whether everything was freed.
#include <gtest/gtest.h>

#include "core/binding/zqc_table.h"
#include "core/context/vriq.h"
#include "der_fixtures.h"
#include "toolkit/certlist/cert_chain_release.h"
#include "toolkit/certlist/certid_work_record.h"
#include "toolkit/certlist/cx509_list.h"
#include "toolkit/x509/cx509.h"

namespace {

class ChainReleaseTest : public ::testing::Test {
 protected:
  Bytes leaf = readFixture("pkcs7/leaf.der");
  Bytes root = readFixture("pkcs7/root.der");

  // Three nodes; the first two carry working data, the second with a CertID record.
  VRIQ_CertChain* makeChain() {
    VRIQ_CertChain* head = nullptr;
    for (int i = 2; i >= 0; --i) {
      VRIQ_CertChain* node = new VRIQ_CertChain{};
      node->der = i == 0 ? leaf.data() : root.data();
      node->length = static_cast<uint32_t>(i == 0 ? leaf.size() : root.size());
      node->next = head;
      if (i < 2) {
        CX509* cert = new CX509();
        EXPECT_EQ(cert->Decode(node->der, node->length), 0);
        node->working = new certChainWorkingData{cert, nullptr, i == 1 ? new CertIDWorkRecord{} : nullptr};
      }
      head = node;
    }
    return head;
  }
};

TEST_F(ChainReleaseTest, InternalDataGoesAndTheNodesStay) {
  VRIQ_CertChain* head = makeChain();
  free_InternalData(head->next);
  EXPECT_NE(head->working, nullptr);
  EXPECT_EQ(head->next->working, nullptr);
  free_InternalData(head->next);  // nothing left to release
  free_InternalData(nullptr);
  free_InternalDataFromVRIQ_CertChain(head);
  for (VRIQ_CertChain* n = head; n != nullptr; n = n->next) EXPECT_EQ(n->working, nullptr);
  EXPECT_EQ(head->der, leaf.data());  // the DER is not the chain's
  free_VRIQ_CertChain(&head);
  EXPECT_EQ(head, nullptr);
}

TEST_F(ChainReleaseTest, ChainReleaseFreesWorkingDataAndNodes) {
  VRIQ_CertChain* head = makeChain();
  free_VRIQ_CertChain(&head);
  EXPECT_EQ(head, nullptr);
  free_VRIQ_CertChain(&head);
  free_VRIQ_CertChain(nullptr);
}

TEST_F(ChainReleaseTest, ContextDestructorDeletesTheCertificateList) {
  ZQCFunctionsLoaded = 0;  // an unready context still owns its list
  VRIQ* context = new VRIQ();
  context->mCertificateList = new CX509List();
  ASSERT_EQ(context->mCertificateList->Modify(leaf.data(), leaf.size(), CX509List::kAdd, nullptr), 0);
  ASSERT_EQ(context->mCertificateList->Modify(root.data(), root.size(), CX509List::kAdd, nullptr), 0);
  context->FreeCertificateList();
  EXPECT_EQ(context->mCertificateList, nullptr);
  context->mCertificateList = new CX509List();
  ASSERT_EQ(context->mCertificateList->Modify(leaf.data(), leaf.size(), CX509List::kAdd, nullptr), 0);
  delete context;
}

}  // namespace
