/*
 * Fills a context's result members by hand and checks the accessors that read them, then the
 * destructor that releases them. Chain certificates lie in one packed block that is walked by
 * index, while additional roots form a linked list with the newest first. The buffers put into a
 * context become its property, so the tests do not free them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/context/vriq.h"
#include "core/wire/wire.h"
#include "fake_client.h"

namespace {

// Returns a malloc block because the context takes ownership; a pointer into the vector could not
// be released by it.
uint8_t* copyOf(const std::vector<uint8_t>& bytes) {
  auto* p = static_cast<uint8_t*>(std::malloc(bytes.size()));
  std::memcpy(p, bytes.data(), bytes.size());
  return p;
}

// A chain block of certificates of 5, 8 and 1 bytes, padded to 4 between them.
std::vector<uint8_t> chainBlock() {
  std::vector<uint8_t> block(64);
  uint8_t* c = block.data();
  const uint8_t* end = c + block.size();
  const std::vector<std::vector<uint8_t>> certs = {{1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2, 2, 2}, {3}};
  // Each entry is a 4-byte length and then the data. The first takes bytes 0 to 8, padding brings
  // the second length to 12 and its data to 16, and the third has its length at 24 and its byte at
  // 28, which makes 29 bytes in all.
  for (const auto& cert : certs) {
    EXPECT_EQ(WPutAlign32(&c, end, block.data()), 0);
    EXPECT_EQ(WPutData(&c, end, static_cast<uint32_t>(cert.size()), cert.data()), 0);
  }
  block.resize(static_cast<size_t>(c - block.data()));
  return block;
}

TEST_F(ContextTest, ChainCertWalksTheBlock) {
  VRIQ v;
  const auto block = chainBlock();
  v.mChainCerts = copyOf(block);
  v.mChainCertsSize = static_cast<uint32_t>(block.size());
  v.mNumberOfChainCerts = 3;
  // The last case repeats index 1 after two failed lookups: a miss must not spoil the next walk.
  struct Case {
    uint32_t index;
    size_t offset;  // of the DER in the block, 0 for NULL
    uint32_t size;
  } cases[] = {{0, 4, 5}, {1, 16, 8}, {2, 28, 1}, {3, 0, 0}, {99, 0, 0}, {1, 16, 8}};
  for (const auto& c : cases) {
    const uint8_t* cert = v.ChainCert(c.index);
    EXPECT_EQ(cert, c.offset ? v.mChainCerts + c.offset : nullptr) << c.index;
    // The member follows the latest answer, including a null one.
    EXPECT_EQ(v.mChainCert, cert);
    EXPECT_EQ(v.ChainCertSize(), c.size) << c.index;
  }
}

TEST_F(ContextTest, ChainCertStopsAtABlockThatEndsEarly) {
  VRIQ v;
  const auto block = chainBlock();
  v.mChainCerts = copyOf(block);
  // The first certificate ends at byte 9 and still fits. The second has its data at 16 to 23, so a
  // limit of 20 cuts it although its length can be read.
  v.mChainCertsSize = 20;  // the second certificate runs past the end
  v.mNumberOfChainCerts = 3;
  EXPECT_NE(v.ChainCert(0), nullptr);
  EXPECT_EQ(v.ChainCert(1), nullptr);
  EXPECT_EQ(v.ChainCertSize(), 0u);
  // The third can be reached only by stepping over the second, so it is lost as well.
  EXPECT_EQ(v.ChainCert(2), nullptr);
}

TEST_F(ContextTest, AdditionalRootsByIndex) {
  VRIQ notReady;
  // Overrides a context that was built ready; the state is reported even though no output pointer
  // was given.
  notReady.mContextReady = 0;
  EXPECT_EQ(notReady.AdditionRootsInfo(0, nullptr, nullptr), VRIQ_ERR_NOT_READY);

  VRIQ v;
  uint32_t length = 0;
  const uint8_t* cert = nullptr;
  // An empty list answers "no data", whereas an index past the end of a filled one, as below, is a
  // bad parameter.
  EXPECT_EQ(v.AdditionRootsInfo(0, &length, &cert), VRIQ_ERR_NO_DATA);
  for (uint8_t k : {1, 2}) {  // pushed at the head: index 0 is the newest
    // The number k is both length and content: the nodes hold {1} and {2, 2}, so index 0 gives
    // length 2.
    auto* node =
        new additionalRootStruct{k, copyOf(std::vector<uint8_t>(k, k)), v.mAdditionalRoots};
    v.mAdditionalRoots = node;
    ++v.mNumberOfAdditionalRoots;
  }
  EXPECT_EQ(v.AdditionRootsInfo(0, &length, &cert), 0);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(cert[1], 2);
  // Either output may be null, and so may both.
  EXPECT_EQ(v.AdditionRootsInfo(1, &length, nullptr), 0);
  EXPECT_EQ(length, 1u);
  EXPECT_EQ(v.AdditionRootsInfo(1, nullptr, nullptr), 0);
  EXPECT_EQ(v.AdditionRootsInfo(2, &length, &cert), VRIQ_ERR_BAD_PARAMETER);
}

// Filled lists and buffers are released by the destructor (the sanitizer build checks
// for leaks and double frees).
TEST_F(ContextTest, DestructorReleasesWhatTheContextOwns) {
  auto* v = new VRIQ;
  for (int i = 0; i < 3; ++i) {
    v->mServerDNs = new serverNameStruct{u"CN=s", v->mServerDNs};
    v->mShortServerNames = new serverNameStruct{u"s", v->mShortServerNames};
    v->mMaxSigningKeySizes = new keySizeStruct{2048, v->mMaxSigningKeySizes};
    auto* a = new serverAddressStruct{};
    a->dnsNameCount = 2;
    // One block holds both names, so it is released with a single free, apart from the node
    // itself.
    a->dnsNames = static_cast<char16_t(*)[256]>(std::calloc(2, sizeof(char16_t[256])));
    a->next = v->mServerAddresses;
    v->mServerAddresses = a;
  }
  // Points into the list without owning a node; releasing it separately would free the head twice.
  v->mCurrentServerAddress = v->mServerAddresses;
  v->mCSR = copyOf({1});
  v->mCert = copyOf({2});
  v->mKeyFile = copyOf({3});
  v->mWrappedKey = copyOf({4});
  delete v;
  EXPECT_EQ(FakeClient::freed, std::vector<KVR_CONTEXT>{17});
}

}  // namespace
