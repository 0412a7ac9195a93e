// Test natives of vriqtest.MarshalProbe: they run the binding's certificate-name routines on
// the Java objects a test gives and report what the records held, so that the routines are
// checked apart from the operations that use them.

#include <jni.h>

#include <cstdlib>
#include <string>

#include "java/marshal.h"

using namespace vriq::jni;

namespace {

std::u16string describe(const char16_t* text) { return text != nullptr ? std::u16string(text) : u"-"; }

// One line per record: flags|certificate name|address|DNS name, "-" for a NULL text.
std::u16string describe(const VRIQ_CertificateName* list) {
  std::u16string out;
  for (; list != nullptr; list = list->next) {
    std::string flags = std::to_string(list->flags);
    out += std::u16string(flags.begin(), flags.end()) + u"|" + describe(list->certificateName) + u"|" +
           describe(list->IPAddress) + u"|" + describe(list->DNSName) + u"\n";
  }
  return out;
}

// The list cut or extended (with zeroed records) to `length` records.
void resize(CertificateNames& names, jint length) {
  VRIQ_CertificateName** link = &names.head;
  for (jint i = 0; i < length; ++i) {
    if (*link == nullptr) *link = static_cast<VRIQ_CertificateName*>(std::calloc(1, sizeof(VRIQ_CertificateName)));
    if (*link == nullptr) return;
    link = &(*link)->next;
  }
  CertificateNames rest;
  rest.head = *link;
  *link = nullptr;
}

}  // namespace

extern "C" {

// Parses `names`, writes the records' description into records[0], gives record i the code
// codes[i], resizes the list to `listLength` records (-1: as parsed) and updates `names`.
JNIEXPORT jint JNICALL Java_vriqtest_MarshalProbe_certificateNames(JNIEnv* env, jclass, jobject names,
                                                                    jobjectArray records, jintArray codes,
                                                                    jint listLength) {
  CertificateNames list;
  const int32_t parsed = parseIncomingCertificateNames(env, names, list);
  if (env->ExceptionCheck()) return parsed;
  const std::u16string text = describe(list.head);
  jstring s = env->NewString(reinterpret_cast<const jchar*>(text.data()), static_cast<jsize>(text.size()));
  env->SetObjectArrayElement(records, 0, s);
  env->DeleteLocalRef(s);
  if (parsed != 0) return parsed;
  if (listLength >= 0) resize(list, listLength);
  const jsize n = env->GetArrayLength(codes);
  jint* c = env->GetIntArrayElements(codes, nullptr);
  jsize i = 0;
  for (VRIQ_CertificateName* r = list.head; r != nullptr && i < n; r = r->next) r->retCode = c[i++];
  env->ReleaseIntArrayElements(codes, c, JNI_ABORT);
  return updateIncomingCertificateNames(env, names, list.head);
}

// A record of the given fields (null strings stay NULL) copied into `name`.
JNIEXPORT jint JNICALL Java_vriqtest_MarshalProbe_outgoing(JNIEnv* env, jclass, jobject name, jint flags,
                                                            jstring certificate, jstring address, jstring dns,
                                                            jint retCode) {
  Text c(env, certificate), a(env, address), d(env, dns);
  VRIQ_CertificateName record{};
  record.flags = static_cast<uint32_t>(flags);
  record.certificateName = const_cast<char16_t*>(c.get());
  record.IPAddress = const_cast<char16_t*>(a.get());
  record.DNSName = const_cast<char16_t*>(d.get());
  record.retCode = retCode;
  return parseOutgoingCertificateNames(env, name, record);
}

}  // extern "C"
