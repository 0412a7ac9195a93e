#ifndef VRIQ_CORE_CONTEXT_VRIQ_LISTS_H
#define VRIQ_CORE_CONTEXT_VRIQ_LISTS_H

// Nodes of the lists a context owns. Nodes are made with new; the byte buffers and text
// copies they own with malloc. Every node type is defined here, and its release sits
// beside the context (vriq_lists.cpp), so that the context's destructor never calls up
// into the operations: src/ca and src/user fill these lists, they do not free them. The
// types only declared below get their definitions here with the operations that fill them.

#include <cstdint>

#include "vriqt/vriqt.h"  // VRIQ_CertChain

// Full or short name of one server; the two server lists run in parallel.
struct serverNameStruct {
  char16_t name[256];
  serverNameStruct* next;
};

// Largest key size for one algorithm bit.
struct keySizeStruct {
  uint32_t maxKeySize;
  keySizeStruct* next;
};

// One address of a server; dnsNames is an array of dnsNameCount names of 256 units.
struct serverAddressStruct {
  uint16_t addressLength;
  uint8_t address[32];
  char16_t addressText[64];
  uint16_t dnsNameCount;
  char16_t (*dnsNames)[256];  // malloc'd
  serverAddressStruct* next;
};

// An additional root certificate of a key material object.
struct additionalRootStruct {
  uint32_t length;
  uint8_t* certificate;  // malloc'd copy
  additionalRootStruct* next;
};

// One distribution point text of a CRL configuration; pushed at the head.
struct distributionPointStruct {
  char16_t* text;  // malloc'd copy
  distributionPointStruct* next;
};

// One value of a CA's "kvrpkiCRLConfigurationDNList" (a path value); made zero-filled.
struct crlConfigurationDNStruct {
  uint32_t number;     // the value's name-space number
  char16_t dn[514];    // its volume: the DN of a CRL configuration object
  char16_t path[514];  // its path string
  crlConfigurationDNStruct* next;
};

// One key material object of a server: its DN as the PRX service object lists it, and the
// certificate name taken from that DN. Both texts are malloc'd and owned by the node.
struct kmoNameStruct {
  char16_t* kmoDN;
  char16_t* certificateName;
  kmoNameStruct* next;
};

// Frees every node of a KMO name list with both its texts; *head ends null.
void freeKMONameList(kmoNameStruct** head);

// One certificate of a user entry, with what its info record says (empty nickname, status
// and vendor 0 without a record). certificate and signature are malloc'd and owned.
struct userCertStruct {
  char16_t nickname[516];
  uint32_t certificateLength;
  uint8_t* certificate;
  uint32_t signatureLength;
  uint8_t* signature;  // NULL unless the search made a copy
  uint32_t status;
  uint32_t vendorID;
  userCertStruct* next;
};

// One nickname of a user; the text is malloc'd and owned.
struct nickNameStruct {
  char16_t* nickname;
  nickNameStruct* next;
};

// Frees one user-certificate node with its buffers.
void freeUserCertNode(userCertStruct* node);

// One trusted root of the container last read; made zero-filled. certificate is one malloc'd
// block {u32 length; pointer to the bytes; the DER bytes}, the pointer aiming inside it.
struct trustedRootStruct {
  char16_t name[256];  // the root object's CN value, or its full DN
  char16_t notBefore[15];
  char16_t notAfter[15];
  char16_t subject[256];
  struct certificateBlock {
    uint32_t length;
    const uint8_t* der;
  }* certificate;
  trustedRootStruct* next;
};

// Frees every node of a trusted-root list with its certificate block; *head ends null.
void freeTrustedRootList(trustedRootStruct** head);

struct certNodeStruct;
struct VRIQ_CertificateName;
class CX509List;

#endif
