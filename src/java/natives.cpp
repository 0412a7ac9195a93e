// The native methods of com.talvor.security.japi.pki.VRIQAPI: each converts its Java
// arguments, calls one function of the C interface and hands back its completion code.

#include <jni.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "com_talvor_security_japi_pki_VRIQAPI.h"
#include "java/marshal.h"
#include "java/natives.h"
#include "core/cinterface/pki_interface.h"
#include "crypto/secret_buffer.h"
#include "osa/no_memory.h"
#include "toolkit/names/utf8_units.h"

using namespace vriq::jni;

namespace {

// A string the directory takes as UTF-8, converted from its UTF-16 units (the JVM's
// modified UTF-8 writes characters outside the BMP as two three-byte surrogates, and the
// zero character as C0 80), into a holder that wipes it; terminated. A lone surrogate,
// which has no UTF-8 form, and a zero character, which would end the text early, are
// VRIQ_ERR_BAD_PARAMETER.
int32_t utf8Secret(JNIEnv* env, jstring text, vriq::crypto::SecretBuffer& out) {
  const jsize n = env->GetStringLength(text);
  const jchar* units = env->GetStringChars(text, nullptr);
  if (units == nullptr) {
    env->ExceptionClear();
    return VRIQ_ERR_BAD_PARAMETER;
  }
  const auto* wide = reinterpret_cast<const char16_t*>(units);
  const size_t count = static_cast<size_t>(n);
  int32_t rc = 0;
  for (size_t i = 0; i < count && rc == 0; ++i)
    if (wide[i] == 0) rc = VRIQ_ERR_BAD_PARAMETER;
  const int64_t size = rc == 0 ? UnitsToUtf8(wide, count, nullptr) : -1;
  if (size < 0) rc = VRIQ_ERR_BAD_PARAMETER;
  if (rc == 0) {
    rc = vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, [&] {
      vriq::crypto::SecretBuffer bytes(static_cast<size_t>(size) + 1);  // zeroed: the terminator is there
      UnitsToUtf8(wide, count, bytes.data());
      out = std::move(bytes);
      return 0;
    });
  }
  env->ReleaseStringChars(text, units);
  return rc;
}

}  // namespace

extern "C" {

// Bridges Java's static native methods to the C interface: required arguments are tested for null
// and converted, one C function runs, and on success its outputs are copied into the holder
// objects or array slots that Java passed in. The macros hold the signatures that recur, one macro
// per parameter shape, and stand ahead of the inclusion of natives.def; signatures of another
// shape are written out after it. Completion code 0 means success, and a failing call leaves the
// Java outputs untouched, except in VRIQGetServerUTCTime, which writes its holder either way.
// Pointers that the interface hands out are copied from and not freed here.
#define VRIQ_JNI_NONE(fn) \
  JNIEXPORT jint JNICALL VRIQ_JNI_NAME(fn)(JNIEnv*, jclass, jint context) { return fn(context); }

// fn names both the C function and the Java method: VRIQ_JNI_NAME prefixes it with the package and
// class, which gives the symbol the JVM looks up for a native. A null string is refused before
// Text is built, and t is a named local so that it outlives the call that uses t.get().
#define VRIQ_JNI_TEXT(fn)                                                               \
  JNIEXPORT jint JNICALL VRIQ_JNI_NAME(fn)(JNIEnv * env, jclass, jint context, jstring text) { \
    if (text == nullptr) return VRIQ_ERR_BAD_PARAMETER;                                 \
    Text t(env, text);                                                                  \
    return fn(context, t.get());                                                        \
  }

// The count reaches Java only when fn returns 0: with n = 3 the result is whatever setInt returns
// for writing 3, so a failed write is reported although fn itself succeeded.
#define VRIQ_JNI_TEXT_COUNT(fn)                                                                   \
  JNIEXPORT jint JNICALL VRIQ_JNI_NAME(fn)(JNIEnv * env, jclass, jint context, jstring text, jobject count) { \
    if (text == nullptr) return VRIQ_ERR_BAD_PARAMETER;                                           \
    Text t(env, text);                                                                            \
    uint32_t n = 0;                                                                               \
    const int32_t rc = fn(context, t.get(), &n);                                                  \
    return rc != 0 ? rc : setInt(env, count, n);                                                  \
  }

// fn fills in a pointer rather than a buffer of ours, so there is no size to agree on and nothing
// to free; the text is copied into out right after the call.
#define VRIQ_JNI_OUT_TEXT(fn)                                                                \
  JNIEXPORT jint JNICALL VRIQ_JNI_NAME(fn)(JNIEnv * env, jclass, jint context, jobjectArray out) { \
    const VRIQ_UNIT* value = nullptr;                                                        \
    const int32_t rc = fn(context, &value);                                                  \
    return rc != 0 ? rc : setText(env, out, value);                                          \
  }

// The input is checked and converted first, then the answer is handled as in VRIQ_JNI_OUT_TEXT; t
// stays alive until the answer has been copied.
#define VRIQ_JNI_TEXT_OUT_TEXT(fn)                                                                      \
  JNIEXPORT jint JNICALL VRIQ_JNI_NAME(fn)(JNIEnv * env, jclass, jint context, jstring text, jobjectArray out) { \
    if (text == nullptr) return VRIQ_ERR_BAD_PARAMETER;                                                 \
    Text t(env, text);                                                                                  \
    const VRIQ_UNIT* value = nullptr;                                                                   \
    const int32_t rc = fn(context, t.get(), &value);                                                    \
    return rc != 0 ? rc : setText(env, out, value);                                                     \
  }

// Both strings are tested before either is converted, so a null second argument costs no
// conversion of the first.
#define VRIQ_JNI_TEXT_TEXT(fn)                                                                          \
  JNIEXPORT jint JNICALL VRIQ_JNI_NAME(fn)(JNIEnv * env, jclass, jint context, jstring first, jstring second) { \
    if (first == nullptr || second == nullptr) return VRIQ_ERR_BAD_PARAMETER;                           \
    Text a(env, first), b(env, second);                                                                 \
    return fn(context, a.get(), b.get());                                                               \
  }

// Java has no unsigned int, so the cast keeps the 32 bits and changes only how they are read: -1
// arrives at fn as 4294967295.
#define VRIQ_JNI_TEXT_INT(fn)                                                                        \
  JNIEXPORT jint JNICALL VRIQ_JNI_NAME(fn)(JNIEnv * env, jclass, jint context, jstring text, jint number) { \
    if (text == nullptr) return VRIQ_ERR_BAD_PARAMETER;                                              \
    Text t(env, text);                                                                               \
    return fn(context, t.get(), static_cast<uint32_t>(number));                                      \
  }

// The index is not range-checked here; a negative one reaches fn as a very large number, and fn's
// code is returned without touching out.
#define VRIQ_JNI_INDEX_TEXT(fn)                                                                         \
  JNIEXPORT jint JNICALL VRIQ_JNI_NAME(fn)(JNIEnv * env, jclass, jint context, jint index, jobjectArray out) { \
    const VRIQ_UNIT* value = nullptr;                                                                   \
    const int32_t rc = fn(context, static_cast<uint32_t>(index), &value);                               \
    return rc != 0 ? rc : setText(env, out, value);                                                     \
  }

// Size and pointer describe one block and must be passed on together; fn takes the size first,
// setBytes takes it last.
#define VRIQ_JNI_OUT_BYTES(fn)                                                               \
  JNIEXPORT jint JNICALL VRIQ_JNI_NAME(fn)(JNIEnv * env, jclass, jint context, jobjectArray out) { \
    uint32_t size = 0;                                                                       \
    const uint8_t* data = nullptr;                                                           \
    const int32_t rc = fn(context, &size, &data);                                            \
    return rc != 0 ? rc : setBytes(env, out, data, size);                                    \
  }

// Same as VRIQ_JNI_OUT_BYTES with an index ahead of the outputs, so fn must have the parameter
// order context, index, size, data.
#define VRIQ_JNI_INDEX_BYTES(fn)                                                                        \
  JNIEXPORT jint JNICALL VRIQ_JNI_NAME(fn)(JNIEnv * env, jclass, jint context, jint index, jobjectArray out) { \
    uint32_t size = 0;                                                                                  \
    const uint8_t* data = nullptr;                                                                      \
    const int32_t rc = fn(context, static_cast<uint32_t>(index), &size, &data);                         \
    return rc != 0 ? rc : setBytes(env, out, data, size);                                               \
  }

#include "java/natives.def"

// ---- natives of their own shape

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQCreateContext)(JNIEnv* env, jclass, jobject holder) {
  // Tested before the context is created, so that a call that has nowhere to put the handle
  // creates nothing.
  if (holder == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  VRIQ_HANDLE handle = 0;
  const int32_t rc = VRIQCreateContext(&handle);
  if (rc != 0) return rc;
  // The handle travels to Java as a plain int and comes back as the jint context of the other
  // natives, so its bits must survive the trip through 32 bits unchanged.
  const int32_t written = setInt(env, holder, static_cast<uint32_t>(handle));
  if (written != 0) VRIQFreeContext(handle);  // nobody could ever free it
  return written;
}

// Returns nothing to Java, so a context that cannot be freed goes unreported here.
JNIEXPORT void JNICALL VRIQ_JNI_NAME(VRIQFreeContext)(JNIEnv*, jclass, jint context) { VRIQFreeContext(context); }

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQVersionInfo)(JNIEnv* env, jclass, jobject holder) {
  if (holder == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  uint32_t version = 0;
  const int32_t rc = VRIQVersionInfo(&version);
  // The holder is written only for a version that was really obtained; on failure the caller sees
  // the code and its old value.
  return rc != 0 ? rc : setInt(env, holder, version);
}

// The context parameter is unnamed because the C function takes none; it is there only to match
// the Java signature.
JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQGetLocalServerInfo)(JNIEnv* env, jclass, jint, jobjectArray tree,
                                                             jobjectArray server) {
  const VRIQ_UNIT* treeName = nullptr;
  const VRIQ_UNIT* serverDN = nullptr;
  const int32_t rc = VRIQGetLocalServerInfo(&treeName, &serverDN);
  if (rc != 0) return rc;
  const int32_t written = setText(env, tree, treeName);
  // The server name is written only if the tree name was; if this second write fails, the tree
  // slot already holds its new value.
  return written != 0 ? written : setText(env, server, serverDN);
}

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQDSLogin)(JNIEnv* env, jclass, jint context, jstring user,
                                                  jstring password) {
  if (user == nullptr || password == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  Text userDN(env, user);
  vriq::crypto::SecretBuffer bytes;
  int32_t rc = utf8Secret(env, password, bytes);
  if (rc == 0) rc = VRIQDSLogin(context, userDN.get(), reinterpret_cast<const char*>(bytes.data()));
  return rc;
}

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQSetIdentity)(JNIEnv*, jclass, jint context, jint dsContext) {
  return VRIQSetIdentity(context, static_cast<uint32_t>(dsContext));
}

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQServerNames)(JNIEnv* env, jclass, jint context, jint index,
                                                      jobjectArray serverDN, jobjectArray shortName) {
  const VRIQ_UNIT* dn = nullptr;
  const VRIQ_UNIT* name = nullptr;
  const int32_t rc = VRIQServerNames(context, static_cast<uint32_t>(index), &dn, &name);
  if (rc != 0) return rc;
  // Both names come from the one call for this index; the short name is attempted only after the
  // DN has been written.
  const int32_t written = setText(env, serverDN, dn);
  return written != 0 ? written : setText(env, shortName, name);
}

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQGetServerUTCTime)(JNIEnv* env, jclass, jint context, jstring server,
                                                           jobject time) {
  if (server == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  Text serverDN(env, server);
  uint32_t utc = 0;
  const int32_t rc = VRIQGetServerUTCTime(context, serverDN.get(), &utc);
  // setInt is an argument, so it runs before firstFailure chooses: if the call returns -1 and
  // leaves utc alone, the holder gets 0 and Java still receives -1.
  return firstFailure(rc, setInt(env, time, utc));  // written whatever the result
}

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQGetHostServerDN)(JNIEnv* env, jclass, jint context, jstring object,
                                                          jobjectArray host) {
  if (object == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  Text objectDN(env, object);
  const VRIQ_UNIT* hostDN = nullptr;
  // The lambda captures by reference, so each attempt uses the same converted name and overwrites
  // the same hostDN; only the last attempt's code and pointer count.
  const int32_t rc = retried([&] { return VRIQGetHostServerDN(context, objectDN.get(), &hostDN); });
  return rc != 0 ? rc : setText(env, host, hostDN);
}

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQGetServerInfo)(JNIEnv* env, jclass, jint context, jstring server, jint type,
                                                        jobject keyGen, jobject signing, jobject validFrom,
                                                        jobject validTo, jobject caOperational, jobject pathLength,
                                                        jobject wrapping, jobject version) {
  if (server == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  Text serverDN(env, server);
  uint32_t v[8] = {};
  const int32_t rc = VRIQGetServerInfo(context, serverDN.get(), static_cast<uint32_t>(type), &v[0], &v[1], &v[2],
                                       &v[3], &v[4], &v[5], &v[6], &v[7]);
  if (rc != 0) return rc;
  // holders[i] receives v[i], so this order must match the order of the output arguments above:
  // pathLength, for instance, is index 5 in both. Swapping two entries would still compile, since
  // all have the same type.
  const jobject holders[8] = {keyGen, signing, validFrom, validTo, caOperational, pathLength, wrapping, version};
  for (int i = 0; i < 8; ++i) {
    // The first failed write ends the loop and is returned; holders before it keep their new
    // values.
    if (const int32_t written = setInt(env, holders[i], v[i])) return written;
  }
  return 0;
}

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQGetAlgorithmInfo)(JNIEnv* env, jclass, jint context, jint algorithm,
                                                           jobject keyEncrypt, jobject signing, jobject dataEncrypt) {
  uint32_t v[3] = {};
  const int32_t rc = VRIQGetAlgorithmInfo(context, static_cast<uint32_t>(algorithm), &v[0], &v[1], &v[2]);
  if (rc != 0) return rc;
  // Paired by position with v, as in VRIQGetServerInfo.
  const jobject holders[3] = {keyEncrypt, signing, dataEncrypt};
  for (int i = 0; i < 3; ++i) {
    if (const int32_t written = setInt(env, holders[i], v[i])) return written;
  }
  return 0;
}

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQGetServerIPAddress)(JNIEnv* env, jclass, jint context, jint index,
                                                             jobject addressLength, jobjectArray address,
                                                             jobjectArray addressText, jobject dnsNameCount) {
  uint16_t length = 0;
  uint16_t names = 0;
  const uint8_t* bytes = nullptr;
  const VRIQ_UNIT* text = nullptr;
  const int32_t rc = VRIQGetServerIPAddress(context, static_cast<uint32_t>(index), &length, &bytes, &text, &names);
  if (rc != 0) return rc;
  int32_t written = setShort(env, addressLength, length);
  // length is used twice: as the number given to Java and as the size of the block copied here, so
  // the two agree.
  if (written == 0) written = setBytes(env, address, bytes, length);
  if (written == 0) written = setText(env, addressText, text);
  if (written == 0) written = setShort(env, dnsNameCount, names);
  // Holds the first failure of the four writes, or 0 if all went through, because each write runs
  // only while written is still 0.
  return written;
}

// The address text as a NUL-terminated copy; the port's low 16 bits, 0 for the default.
static jint connectToIPAddress(JNIEnv* env, jint context, jint option, jshort port, jbyteArray address,
                               const VRIQ_UNIT** treeName, const VRIQ_UNIT** serverDN) {
  if (address == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  Bytes bytes(env, address);
  if (bytes.size() == 0) return VRIQ_ERR_BAD_BYTE_ARRAY;
  if (!bytes.readable()) return VRIQ_ERR_BAD_BYTE_ARRAY;
  // One byte more than the array, zeroed by calloc, supplies the terminator: 9 address bytes take
  // a 10-byte buffer whose last byte stays 0.
  auto* text = static_cast<char*>(std::calloc(bytes.size() + 1, 1));
  if (text == nullptr) return VRIQ_ERR_NO_MEMORY;
  std::memcpy(text, bytes.data(), bytes.size());
  // A Java short is signed, so port 40000 arrives as -25536; the cast to 16 bits turns it back
  // into 40000.
  const int32_t rc = VRIQConnectToIPAddress(context, static_cast<uint32_t>(option), static_cast<uint16_t>(port), text,
                                            treeName, serverDN);
  // text is freed on the only path after its allocation, so the C function must be done with it
  // when it returns.
  std::free(text);
  return rc;
}

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQConnectToIPAddress)(JNIEnv* env, jclass, jint context, jint option,
                                                             jshort port, jbyteArray address) {
  // The null pointers say that the tree and server names are not wanted; the Ex variant passes
  // real ones.
  return connectToIPAddress(env, context, option, port, address, nullptr, nullptr);
}

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQConnectToIPAddressEx)(JNIEnv* env, jclass, jint context, jint option,
                                                               jshort port, jbyteArray address, jobjectArray tree,
                                                               jobjectArray server) {
  const VRIQ_UNIT* treeName = nullptr;
  const VRIQ_UNIT* serverDN = nullptr;
  const int32_t rc = connectToIPAddress(env, context, option, port, address, &treeName, &serverDN);
  // Also covers the argument errors found in the helper, so the slots are written only after a
  // successful connection.
  if (rc != 0) return rc;
  const int32_t written = setText(env, tree, treeName);
  return written != 0 ? written : setText(env, server, serverDN);
}

// The length is the caller's, but never beyond the array it describes.
JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQConnectToAddress)(JNIEnv* env, jclass, jint context, jint option,
                                                           jint addressType, jshort length, jbyteArray address) {
  // A null array is let through here only together with length 0.
  if (address == nullptr && length != 0) return VRIQ_ERR_BAD_PARAMETER;
  Bytes bytes(env, address);
  if (!bytes.readable()) return VRIQ_ERR_BAD_BYTE_ARRAY;
  // The sign is tested first, so the cast sees no negative value. For a 16-byte array, length 4
  // passes on the first 4 bytes, while 17 or -1 is refused.
  if (length < 0 || static_cast<uint32_t>(length) > bytes.size()) return VRIQ_ERR_BAD_PARAMETER;
  return VRIQDSConnectToAddress(context, static_cast<uint32_t>(option), static_cast<uint32_t>(addressType),
                                static_cast<uint32_t>(length), bytes.data());
}

}  // extern "C"
