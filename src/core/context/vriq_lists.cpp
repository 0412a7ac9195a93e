/*
 * Empties the linked lists a context owns and sets their heads to null, so the context can be
 * refilled or destroyed. Where a node owns malloc'd buffers, a first pass frees them and a second
 * deletes the nodes; user and PKCS7 certificates are instead released whole, node by node.
 * Counters reset here go to zero in the same call, so they agree with the empty list.
 */
#include <cstdlib>

#include "core/context/vriq.h"
#include "toolkit/certlist/cert_chain_release.h"
#include "toolkit/certlist/cert_node.h"

namespace {

// Takes the head by reference, so the caller's own pointer advances and ends null; an empty list
// is left as it is. Buffers held through raw pointers must be freed beforehand, because their
// addresses vanish with the nodes.
template <typename Node>
void deleteNodes(Node*& head) {
  while (head != nullptr) {
    // Read before the delete, since the node's memory is gone afterwards.
    Node* next = head->next;
    delete head;
    head = next;
  }
}

}  // namespace

void VRIQ::FreeKeySizes() {
  deleteNodes(mMaxKeyEncryptKeySizes);
  deleteNodes(mMaxSigningKeySizes);
  deleteNodes(mMaxDataEncryptKeySizes);
}

void VRIQ::FreeServerNames() {
  deleteNodes(mServerDNs);
  deleteNodes(mShortServerNames);
  mNumberOfServers = 0;
  mNumberOfShortServerNames = 0;
}

void VRIQ::FreeServerAddresses() {
  for (serverAddressStruct* n = mServerAddresses; n != nullptr; n = n->next) {
    std::free(n->dnsNames);
    n->dnsNames = nullptr;
  }
  deleteNodes(mServerAddresses);
  // Cleared together with the list so that it cannot outlast the nodes.
  mCurrentServerAddress = nullptr;
  mNumberOfServerAddresses = 0;
}

void VRIQ::FreeAdditionalCertificates() {
  for (VRIQ_CertificateName* n = mAdditionalCertificates; n != nullptr; n = n->next) {
    std::free(n->certificateName);
    std::free(n->IPAddress);
    std::free(n->DNSName);
    n->certificateName = n->IPAddress = n->DNSName = nullptr;
  }
  deleteNodes(mAdditionalCertificates);
  mNumberOfAdditionalCertificates = 0;
}

void VRIQ::FreeAdditionalRoots() {
  for (additionalRootStruct* n = mAdditionalRoots; n != nullptr; n = n->next) {
    std::free(n->certificate);
    n->certificate = nullptr;
  }
  deleteNodes(mAdditionalRoots);
  mNumberOfAdditionalRoots = 0;
}

void VRIQ::FreeDistributionPoints() {
  for (distributionPointStruct* n = mDistributionPoints; n != nullptr; n = n->next) {
    std::free(n->text);
    n->text = nullptr;
  }
  deleteNodes(mDistributionPoints);
  mNumberOfDistributionPoints = 0;
}

void freeKMONameList(kmoNameStruct** head) {
  for (kmoNameStruct* n = *head; n != nullptr; n = n->next) {
    std::free(n->kmoDN);
    std::free(n->certificateName);
    n->kmoDN = nullptr;
    n->certificateName = nullptr;
  }
  deleteNodes(*head);
}

// Does not unlink the node: the caller has to save next first, as FreeUserCerts does. Buffers go
// through free and the node through delete, matching how each was allocated.
void freeUserCertNode(userCertStruct* node) {
  if (node == nullptr) return;
  std::free(node->certificate);
  std::free(node->signature);
  delete node;
}

void VRIQ::FreeUserCerts() {
  while (mUserCerts != nullptr) {
    userCertStruct* next = mUserCerts->next;
    freeUserCertNode(mUserCerts);
    mUserCerts = next;
  }
  mNumberOfUserCerts = 0;
}

void VRIQ::FreeNickNames() {
  for (nickNameStruct* n = mNickNames; n != nullptr; n = n->next) {
    std::free(n->nickname);
    n->nickname = nullptr;
  }
  deleteNodes(mNickNames);
  mNumberOfNickNames = 0;
}

void VRIQ::FreeKMONames() { freeKMONameList(&mKMONames); }

void VRIQ::FreeCRLConfigurations() {
  deleteNodes(mCRLConfigurations);
  mNumberOfCRLConfigurations = 0;
}

void VRIQ::FreeCertChain() { free_VRIQ_CertChain(&mCertChain); }

void freeTrustedRootList(trustedRootStruct** head) {
  for (trustedRootStruct* n = *head; n != nullptr; n = n->next) {
    std::free(n->certificate);
    n->certificate = nullptr;
  }
  deleteNodes(*head);
}

// Chain nodes point into the roots' certificate blocks: they go first.
void VRIQ::FreeTrustedRoots() {
  FreeCertChain();
  freeTrustedRootList(&mTrustedRoots);
  mNumberOfTrustedRoots = 0;
}

void VRIQ::FreePKCS7Certs() {
  while (mPKCS7Certs != nullptr) {
    certNodeStruct* next = mPKCS7Certs->next;
    FreeCertNode(mPKCS7Certs);
    mPKCS7Certs = next;
  }
  // Only reset, with no release of its own, once the loop has released the list.
  mPKCS7Root = nullptr;
  mNumberOfPKCS7Certs = 0;
  mPKCS7CertsSize = 0;
}
