#ifndef VRIQ_VRIQ_CODES_H
#define VRIQ_VRIQ_CODES_H

/* Completion codes: 0 is success, every failure a negative number. One name per number,
 * shared by the library and the platform stand-ins. Codes of the directory client, the PKI
 * service and the crypto provider pass through the library unchanged; three more codes of
 * the directory (-654, -669, -672) are in kvr/zqc.h. Macros only: nothing exported. The
 * build makes generated/vriq_code_names.h (vriqCodeName) from this header and kvr/zqc.h. */

#define VRIQ_SUCCESS 0

/* Directory client and VQP. */
#define KVR_ERR_NO_MEMORY                    (-150)
#define KVR_ERR_REQUEST_FAILED               (-255)
#define KVR_ERR_ENTRY_NOT_FOUND              (-601)
#define KVR_ERR_VALUE_NOT_FOUND              (-602)
#define KVR_ERR_ATTRIBUTE_NOT_FOUND          (-603)
#define KVR_ERR_ENTRY_PRESENT                (-606)
#define KVR_ERR_VALUE_PRESENT                (-614)
#define KVR_ERR_ATTRIBUTE_PRESENT            (-615)
#define KVR_ERR_RETRY_625                    (-625)
#define KVR_ERR_SHORT_FRAGMENT               (-635)
#define KVR_ERR_CLIENT_NOT_BOUND             (-663)
#define KVR_ERR_GRANT_PRESENT                (-678)
#define KVR_ERR_RETRY_702                    (-702)

/* The library itself. */
#define VRIQ_ERR_SHORT_STREAM                (-1203)
#define VRIQ_ERR_SIZE_RANGE                  (-1209)
#define VRIQ_ERR_NO_MEMORY                   (-1212)
#define VRIQ_ERR_BUFFER_TOO_SMALL            (-1213)
#define VRIQ_ERR_BAD_PARAMETER               (-1214)
#define VRIQ_ERR_UNSUPPORTED_ALGORITHM       (-1217)
#define VRIQ_ERR_NAME_SYNTAX                 (-1218)
#define VRIQ_ERR_NAME_NOT_FOUND              (-1219)
#define VRIQ_ERR_UNSUPPORTED                 (-1222)
#define VRIQ_ERR_NO_CERT_INFO                (-1225)
#define VRIQ_ERR_CERT_MISSING                (-1226)
#define VRIQ_ERR_CHAIN_INCOMPLETE            (-1227)
#define VRIQ_ERR_NOT_READY                   (-1228)
#define VRIQ_ERR_VERSION_MISMATCH            (-1229)
#define VRIQ_ERR_CA_EXISTS                   (-1230)
#define VRIQ_ERR_BAD_BYTE_ARRAY              (-1239)
#define VRIQ_ERR_DECODE                      (-1240)
#define VRIQ_ERR_NO_ORGANIZATIONAL_CA        (-1241)
#define VRIQ_ERR_NAME_PART_MISSING           (-1242)
#define VRIQ_ERR_WRAP_ALGORITHM              (-1247)
#define VRIQ_ERR_NO_DATA                     (-1251)
#define VRIQ_ERR_FAILURE                     (-1253)
#define VRIQ_ERR_VERIFY_FAILED               (-1258)
#define VRIQ_ERR_WRAPPING_KEY_NOT_FOUND      (-1261)
#define VRIQ_ERR_KEY_MISMATCH                (-1262)
#define VRIQ_ERR_SESSION_KEY_STALE           (-1264)
#define VRIQ_ERR_BAD_IP_ADDRESS              (-1266)
#define VRIQ_ERR_NICKNAME_IN_USE             (-1267)
#define VRIQ_ERR_NO_KEY_SERVER               (-1268)
#define VRIQ_ERR_CERT_KEPT                   (-1269)
#define VRIQ_ERR_NO_CERT_LIST                (-1271)
#define VRIQ_ERR_NULL_HANDLE                 (-1272)
#define VRIQ_ERR_SSL_UNSUPPORTED             (-1273)  /* an https URL: no TLS here */
/* The OCSP request encoder's own number, in the provider's range. */
#define VRIQ_ERR_ENCODE                      (-1404)

/* Crypto services client. */
#define QXR_ERR_BUFFER_TOO_SMALL             (-1409)
#define QXR_ERR_1418                         (-1418)
#define QXR_ERR_BAD_ARGUMENT                 (-1422)
#define QXR_ERR_NO_MEMORY                    (-1431)
#define QXR_ERR_KEY_MESSAGE_1459             (-1459)
#define QXR_ERR_SESSION_KEY_NOT_FOUND        (-1460)
#define QXR_ERR_NOT_INITIALIZED              (-1496)
#define QXR_ERR_START_1497                   (-1497)
#define QXR_ERR_START_1499                   (-1499)
#define QXR_ERR_EXTENSION_REQUEST            (-1607)
#define QXR_ERR_POLICY                       (-1612)

#endif
