#ifndef VRIQ_TOOLKIT_CERTLIST_CERT_CHAIN_RELEASE_H
#define VRIQ_TOOLKIT_CERTLIST_CERT_CHAIN_RELEASE_H

// Working data that OCSP work attaches to VRIQ_CertChain nodes, and its release.

#include "vriqt/vriqt.h"  // VRIQ_CertChain

class CX509;
struct CertIDWorkRecord;

// What a node's working pointer points to when set (made with new).
struct certChainWorkingData {
  CX509* certificate;          // the node's decoded certificate, owned
  void* reserved;
  CertIDWorkRecord* certID;    // owned, or null
};

// Deletes the node's working data with its certificate and CertID record, and clears the
// node's pointer. A null node is ignored.
void free_InternalData(VRIQ_CertChain* node);
// free_InternalData on the node and every one after it; the nodes stay.
void free_InternalDataFromVRIQ_CertChain(VRIQ_CertChain* node);
// Releases the working data of every node and deletes the nodes (made with new) from the
// head on; *head ends null.
void free_VRIQ_CertChain(VRIQ_CertChain** head);

#endif
