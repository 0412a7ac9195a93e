/*
 * Releases a certificate chain in two layers: free_InternalData drops one node's working data, and
 * the two chain functions apply it node by node, one of them deleting the nodes as well.
 */
#include "toolkit/certlist/cert_chain_release.h"

#include "toolkit/certlist/certid_work_record.h"
#include "toolkit/x509/cx509.h"

void free_InternalData(VRIQ_CertChain* node) {
  if (node == nullptr || node->working == nullptr) return;
  certChainWorkingData* data = static_cast<certChainWorkingData*>(node->working);
  delete data->certificate;
  delete data->certID;
  delete data;
  node->working = nullptr;
}

void free_InternalDataFromVRIQ_CertChain(VRIQ_CertChain* node) {
  for (; node != nullptr; node = node->next) free_InternalData(node);
}

void free_VRIQ_CertChain(VRIQ_CertChain** head) {
  if (head == nullptr) return;
  while (*head != nullptr) {
    // Read before the delete, since the link lives in the node itself.
    VRIQ_CertChain* next = (*head)->next;
    free_InternalData(*head);
    delete *head;
    *head = next;
  }
}
