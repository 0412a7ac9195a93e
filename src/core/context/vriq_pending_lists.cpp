// Releases of the lists whose node types come with the trusted-root, CA, certificate
// storage, PKCS#7, nickname, key material, user-certificate and default-certificate
// operations. Until those operations exist nothing fills the lists; each release joins
// vriq_lists.cpp together with its node type.

#include "core/context/vriq.h"
#include "toolkit/certlist/cx509_list.h"

void VRIQ::FreeTrustedRoots() { mNumberOfTrustedRoots = 0; }
void VRIQ::FreeAdditionalCertificates() { mNumberOfAdditionalCertificates = 0; }
void VRIQ::FreeUserCerts() { mNumberOfUserCerts = 0; }
void VRIQ::FreePKCS7Certs() {
  mPKCS7Root = nullptr;
  mNumberOfPKCS7Certs = 0;
  mPKCS7CertsSize = 0;
}
void VRIQ::FreeNickNames() { mNumberOfNickNames = 0; }
void VRIQ::FreeCertificateList() {
  delete mCertificateList;
  mCertificateList = nullptr;
}
