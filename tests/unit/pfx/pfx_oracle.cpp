/*
 * Parses a PFX with libcrypto and copies the readable parts into plain structs, which gives tests
 * a second reader to compare with. viewPfx takes the MAC fields first, then the version, then
 * walks the content infos and hands each bag of an unencrypted one to viewBag. If the DER does not
 * parse, or bytes follow it, the view comes back with parsed false and its other fields at their
 * defaults. Strings and vectors are copies, so the view outlives the libcrypto objects freed here.
 */
#include "pfx_oracle.h"

#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

namespace pfxtest {

namespace {

std::vector<uint8_t> bytesOf(const ASN1_STRING* s) {
  const unsigned char* p = ASN1_STRING_get0_data(s);
  return std::vector<uint8_t>(p, p + ASN1_STRING_length(s));
}

PlainBag viewBag(const PKCS12_SAFEBAG* bag) {
  PlainBag out;
  out.type = OBJ_nid2sn(PKCS12_SAFEBAG_get_nid(bag));
  // The type is checked before the union member is read; an absent attribute gives null and leaves
  // keyId empty.
  if (const ASN1_TYPE* id = PKCS12_SAFEBAG_get0_attr(bag, NID_localKeyID); id && id->type == V_ASN1_OCTET_STRING)
    out.keyId = bytesOf(id->value.octet_string);
  if (const ASN1_TYPE* n = PKCS12_SAFEBAG_get0_attr(bag, NID_friendlyName); n && n->type == V_ASN1_BMPSTRING)
    out.name = bytesOf(n->value.bmpstring);
  if (const X509_SIG* sig = PKCS12_SAFEBAG_get0_pkcs8(bag)) {
    const X509_ALGOR* alg = nullptr;
    const ASN1_OCTET_STRING* digest = nullptr;
    X509_SIG_get0(sig, &alg, &digest);
    const ASN1_OBJECT* obj = nullptr;
    int ptype = 0;
    const void* pval = nullptr;
    X509_ALGOR_get0(&obj, &ptype, &pval, alg);
    out.algorithm = OBJ_nid2ln(OBJ_obj2nid(obj));
    // The SEQUENCE holds salt and iteration count, and its string value is the whole DER element,
    // so d2i_PBEPARAM can read it directly. With other parameters iterations stays 0.
    if (ptype == V_ASN1_SEQUENCE) {
      const ASN1_STRING* seq = static_cast<const ASN1_STRING*>(pval);
      const unsigned char* p = ASN1_STRING_get0_data(seq);
      PBEPARAM* param = d2i_PBEPARAM(nullptr, &p, ASN1_STRING_length(seq));
      if (param) out.iterations = static_cast<uint32_t>(ASN1_INTEGER_get(param->iter));
      PBEPARAM_free(param);
    }
  }
  return out;
}

}  // namespace

PfxView viewPfx(const std::vector<uint8_t>& der) {
  PfxView view;
  const unsigned char* p = der.data();
  PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(der.size()));
  // d2i_PKCS12 moves p past what it read, so p short of the end means trailing bytes.
  if (p12 == nullptr || p != der.data() + der.size()) {
    PKCS12_free(p12);
    return view;
  }
  view.parsed = true;
  const ASN1_OCTET_STRING *mac = nullptr, *salt = nullptr;
  const X509_ALGOR* macAlg = nullptr;
  const ASN1_INTEGER* iterations = nullptr;
  PKCS12_get0_mac(&mac, &macAlg, &salt, &iterations, p12);
  if (mac != nullptr) {
    view.macLength = static_cast<size_t>(ASN1_STRING_length(mac));
    view.macSaltLength = static_cast<size_t>(ASN1_STRING_length(salt));
    // A null count means the field was left out, which stands for the default of 1.
    view.macIterationsAbsent = iterations == nullptr;
    const ASN1_OBJECT* obj = nullptr;
    int ptype = 0;
    const void* pval = nullptr;
    X509_ALGOR_get0(&obj, &ptype, &pval, macAlg);
    view.macDigest = OBJ_nid2sn(OBJ_obj2nid(obj));
    view.macParametersAbsent = ptype == V_ASN1_UNDEF;
  }
  // The version is the first INTEGER of the PFX: 30 len 02 01 vv.
  const unsigned char* q = der.data();
  long length = 0;
  int tag = 0, cls = 0;
  // Equality with the constructed flag alone rules out errors and indefinite lengths; q then
  // stands at the first element inside.
  if (ASN1_get_object(&q, &length, &tag, &cls, static_cast<long>(der.size())) == V_ASN1_CONSTRUCTED) {
    ASN1_INTEGER* v = d2i_ASN1_INTEGER(nullptr, &q, length);
    if (v) view.version = ASN1_INTEGER_get(v);
    ASN1_INTEGER_free(v);
  }
  STACK_OF(PKCS7)* infos = PKCS12_unpack_authsafes(p12);
  for (int i = 0; infos && i < sk_PKCS7_num(infos); ++i) {
    PKCS7* info = sk_PKCS7_value(infos, i);
    view.contentTypes.push_back(OBJ_nid2sn(OBJ_obj2nid(info->type)));
    // Encrypted contents are listed by type but not opened.
    if (OBJ_obj2nid(info->type) != NID_pkcs7_data) continue;
    STACK_OF(PKCS12_SAFEBAG)* bags = PKCS12_unpack_p7data(info);
    for (int b = 0; bags && b < sk_PKCS12_SAFEBAG_num(bags); ++b) view.plainBags.push_back(viewBag(sk_PKCS12_SAFEBAG_value(bags, b)));
    sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
  }
  sk_PKCS7_pop_free(infos, PKCS7_free);
  PKCS12_free(p12);
  return view;
}

std::vector<uint8_t> sha1(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> out(20);
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), out.data(), &n, EVP_sha1(), nullptr);
  return out;
}

}  // namespace pfxtest
