#ifndef VRIQ_TOOLKIT_CERTLIST_CERTID_WORK_RECORD_H
#define VRIQ_TOOLKIT_CERTLIST_CERTID_WORK_RECORD_H

// The per-certificate record of the OCSP request encoder (the CertID hashes of one chain
// node). Its fields come with that encoder; the chain release below only deletes it.
struct CertIDWorkRecord {};

#endif
