// Releases of the lists that the CA, certificate storage and default-certificate
// operations will fill. Until those operations exist nothing fills the lists. When one does, its node type is defined in
// vriq_lists.h and its release moves to vriq_lists.cpp, beside the context: never into the
// operation's folder, which would make the context's destructor call up into src/ca.

#include "core/context/vriq.h"
#include "toolkit/certlist/cx509_list.h"

void VRIQ::FreeCertificateList() {
  delete mCertificateList;
  mCertificateList = nullptr;
}
