#ifndef KVR_ZQC_H
#define KVR_ZQC_H

/* The directory client: contexts, names, entries and values, logins, connections, reads,
 * searches, changes and streams. Every function returns 0 or a negative completion code;
 * the codes are those of vriq/vriq_codes.h plus the two below. Contexts (which are also
 * the connections) are 32-bit ids, KVR_NO_CONTEXT for none; records carry real pointers. */

#include <stdint.h>

#include "kvr/zqc_vqp.h"
#include "vriq/vriq_codes.h"

#ifdef __cplusplus
extern "C" {
typedef char16_t KVR_UNIT;
#else
#include <uchar.h>
typedef char16_t KVR_UNIT;
#endif

/* Completion codes of the directory itself. */
#define KVR_ERR_FAILED_AUTHENTICATION (-669) /* wrong password, or no password at all */
#define KVR_ERR_NO_ACCESS             (-672) /* the identity lacks the right, or is anonymous */
#define KVR_ERR_STORE_BUSY            (-654) /* another writer held the store past the wait */

typedef uint32_t KVR_CONTEXT;
#define KVR_NO_CONTEXT ((KVR_CONTEXT)0xFFFFFFFFu)

/* ---- values ---- */

/* Change operations (value record field `operation`). */
#define KVR_MOD_ADD_ATTRIBUTE   0 /* the attribute must not exist yet (-615) */
#define KVR_MOD_ADD_VALUE       2 /* the value must not exist yet (-614) */
#define KVR_MOD_REMOVE_VALUE    3 /* the value must exist (-602; -603 without the attribute) */
#define KVR_MOD_REPLACE_VALUE   5 /* the attribute's values become this one */
#define KVR_MOD_CLEAR_ATTRIBUTE 6 /* every value goes (-603 without the attribute) */

/* Filter item operation (search filter). */
#define KVR_FILTER_ANY   0 /* every entry */
#define KVR_FILTER_EQUAL 7

/* Syntaxes and what `value` points to. */
#define KVR_SYNTAX_DN          1  /* KVR_UNIT string, a name */
#define KVR_SYNTAX_STRING      3  /* KVR_UNIT string, compared without regard to case */
#define KVR_SYNTAX_INTEGER     8  /* uint32_t */
#define KVR_SYNTAX_OCTETS      9  /* valueSize bytes */
#define KVR_SYNTAX_NET_ADDRESS 12 /* KVR_NetAddress */
#define KVR_SYNTAX_PATH        15 /* KVR_Path */
#define KVR_SYNTAX_REPLICA     16 /* KVR_Replica */
#define KVR_SYNTAX_ACL         17 /* KVR_ACL */
#define KVR_SYNTAX_CLASS       20 /* KVR_UNIT string, an object class name */
#define KVR_SYNTAX_TIME        24 /* uint32_t seconds since 1970 */

/* Value flags that reads and searches report. */
#define KVR_VALUE_NAMING  0x1 /* the value is part of the entry's own name */
#define KVR_VALUE_PRESENT 0x4 /* every value the directory holds */

/* One value: a change record, a read result, a filter item. String values end with a 0
 * unit; their valueSize is informational (callers pass 4 or the byte size). */
typedef struct KVR_Value {
  uint32_t operation;
  uint32_t syntax;
  uint32_t flags;
  uint32_t valueSize;
  const KVR_UNIT* attributeName;
  uint32_t reserved1;
  uint32_t reserved2;
  const void* value;
} KVR_Value;

typedef struct KVR_Path {
  uint32_t nameSpace;
  const KVR_UNIT* volume; /* a name */
  const KVR_UNIT* path;   /* compared unit by unit */
} KVR_Path;

/* Privileges of an ACL value: entry rights when the protected attribute is
 * "[Entry Rights]", attribute rights otherwise ("[All Attributes Rights]" covers all). */
#define KVR_ENTRY_BROWSE     0x01
#define KVR_ENTRY_ADD        0x02
#define KVR_ENTRY_DELETE     0x04
#define KVR_ENTRY_RENAME     0x08
#define KVR_ENTRY_SUPERVISOR 0x10
#define KVR_ATTR_COMPARE     0x01
#define KVR_ATTR_READ        0x02
#define KVR_ATTR_WRITE       0x04
#define KVR_ATTR_SELF        0x08
#define KVR_ATTR_SUPERVISOR  0x20

typedef struct KVR_ACL {
  uint32_t privileges;
  const KVR_UNIT* attributeName; /* "[Entry Rights]", "[All Attributes Rights]" or a name */
  const KVR_UNIT* subjectName;   /* an entry (and what lies below it), or ".[Public]." */
} KVR_ACL;

#define KVR_REPLICA_MASTER     0
#define KVR_REPLICA_SECONDARY  1
#define KVR_REPLICA_READ_ONLY  2
#define KVR_REPLICA_SUBORDINATE_REFERENCE 3

/* A "Replica" value of a partition root. */
typedef struct KVR_Replica {
  const KVR_UNIT* serverName;
  uint32_t replicaType; /* low byte: KVR_REPLICA_* */
} KVR_Replica;

/* Address types of connections and of the connection table. Connection addresses are
 * the u16 port in network order followed by the IP address bytes. */
#define KVR_ADDRESS_UDP  8
#define KVR_ADDRESS_TCP  9
#define KVR_ADDRESS_UDP6 16
#define KVR_ADDRESS_TCP6 17

typedef struct KVR_NetAddress {
  uint32_t addressType;
  uint32_t length;
  const uint8_t* address;
} KVR_NetAddress;

/* ---- requests ---- */

#define KVR_INFO_NAMES  0 /* read: one record per attribute present, no values */
#define KVR_INFO_VALUES 1 /* read: the values */

typedef struct KVR_ReadRequest {
  uint32_t kind;                     /* 0 */
  const KVR_UNIT* const* attributes; /* NULL-ended list; NULL reads every attribute */
  uint32_t reserved[3];
} KVR_ReadRequest;

typedef struct KVR_Filter {
  uint32_t kind;  /* 0: the one item below */
  KVR_Value item; /* operation KVR_FILTER_EQUAL on attributeName with value, or KVR_FILTER_ANY */
} KVR_Filter;

#define KVR_SCOPE_ENTRY        0 /* the current entry itself */
#define KVR_SCOPE_SUBTREE      1 /* the current entry and everything below it */
#define KVR_SCOPE_SUBORDINATES 2 /* the entries right below the current entry */

/* Entry information selectors (ZQCGetEntryInfo, search request field entryInfo). */
#define KVR_INFO_ENTRY_ID       0x0002 /* uint32_t */
#define KVR_INFO_ENTRY_FLAGS    0x0004 /* uint32_t, KVR_ENTRY_FLAG_* */
#define KVR_INFO_PARTITION_ROOT 0x0080 /* uint32_t: id of the entry's partition root */
#define KVR_INFO_FULL_NAME      0x2000 /* const KVR_UNIT*, the string following it */

#define KVR_ENTRY_FLAG_ALIVE          0x01
#define KVR_ENTRY_FLAG_PARTITION_ROOT 0x04
/* The context's server holds no replica of the entry's partition, only an external
 * reference; backlinked: the entry's "Back Link" values name that server. */
#define KVR_ENTRY_FLAG_REFERENCE      0x20
#define KVR_ENTRY_FLAG_BACKLINKED     0x80

typedef struct KVR_SearchRequest {
  uint32_t kind;      /* 1 */
  uint32_t base;      /* 0: below the current entry */
  uint32_t scope;     /* KVR_SCOPE_* */
  int32_t sizeLimit;  /* entries at most; -1 for no limit */
  uint32_t entryInfo; /* KVR_INFO_* handed to the entry callback */
  uint32_t valueInfo; /* 3 */
  KVR_ReadRequest read;
  KVR_Filter filter;
} KVR_SearchRequest;

typedef struct KVR_EntryInfo {
  uint32_t entryId;
  uint32_t entryFlags;
  uint32_t partitionRootId;
  uint32_t reserved;
  const KVR_UNIT* fullName; /* with KVR_INFO_FULL_NAME, else NULL */
} KVR_EntryInfo;

/* Search callbacks: per entry found, then per value read from it. A nonzero result ends
 * the search with that result. Records stay valid during the call only. */
typedef int32_t (*KVR_EntryCallback)(KVR_CONTEXT context, const KVR_EntryInfo* entry, void* state);
typedef int32_t (*KVR_ValueCallback)(KVR_CONTEXT context, const KVR_Value* value, void* state);

/* One address the directory knows for a server of the tree, cheapest first once sorted. */
typedef struct KVR_ConnTableEntry {
  uint32_t addressType;
  uint32_t cost;
  uint32_t serverEntryId;
  uint32_t length;
  const uint8_t* address; /* points into the same buffer */
} KVR_ConnTableEntry;

/* Streams over an octet attribute of the current entry, one per context. */
#define KVR_STREAM_READ 1

/* ---- functions ---- */

int32_t ZQSInit(uint32_t moduleId);
int32_t ZQCAdjustCostsAndSort(uint32_t count, KVR_ConnTableEntry* table);
int32_t ZQCAuthenticateConnection(KVR_CONTEXT context);
/* options 0; address of the given type and length (port + IP, or the IP alone). */
int32_t ZQCConnectToAddress(KVR_CONTEXT context, uint32_t options, uint32_t addressType,
                            uint32_t length, const void* address);
/* The server of the first replica of the referral; NULL and 0 for the local server. */
int32_t ZQCConnectToReferral(KVR_CONTEXT context, const KVR_Replica* referral, uint32_t count);
int32_t ZQCConnectToServerByName(KVR_CONTEXT context, const KVR_UNIT* serverName);
/* The context's flag word (0 for an unknown context). */
int32_t ZQCContextFlags(KVR_CONTEXT context);
int32_t ZQCCreateContext(uint32_t processId, KVR_CONTEXT* context);
/* A single-component name is created below the current entry, a longer one below its
 * parent part. Records use KVR_MOD_ADD_ATTRIBUTE or KVR_MOD_ADD_VALUE. */
int32_t ZQCCreateEntry(KVR_CONTEXT context, const KVR_UNIT* name, uint32_t count,
                       const KVR_Value* records);
/* The duplicate keeps base, flags, identity, server and current entry. */
int32_t ZQCDuplicateContext(KVR_CONTEXT context, KVR_CONTEXT* duplicate);
void ZQCFreeContext(KVR_CONTEXT context);
/* buffer receives count entries followed by their address bytes; needed is the byte size
 * of the whole table, also when it does not fit (then nothing is written). */
int32_t ZQCGetConnTblAddresses(uint32_t size, uint32_t* needed, uint32_t* count, void* buffer);
/* size in bytes. */
int32_t ZQCGetContextBaseDN(KVR_CONTEXT context, KVR_UNIT* base, uint32_t size);
/* treeName: 256 units. */
int32_t ZQCGetContextCompatInfo(KVR_CONTEXT context, KVR_UNIT* treeName, uint32_t reserved);
/* name: 257 units; the full name of the entry the context is logged in as. */
int32_t ZQCGetContextIdentityName(KVR_CONTEXT context, KVR_UNIT* name);
/* Rights of subject (NULL: the context's identity) on the current entry, for the
 * attribute (NULL: the entry rights). */
int32_t ZQCGetEffectivePrivileges(KVR_CONTEXT context, const KVR_UNIT* subjectName,
                                  const KVR_UNIT* attributeName, uint32_t* privileges);
int32_t ZQCGetEntryInfo(KVR_CONTEXT context, uint32_t selector, uint32_t size, void* buffer);
/* The full name of the server the context talks to; size in bytes. serverEntryId may be
 * NULL; reserved 0. */
int32_t ZQCGetServerName(KVR_CONTEXT context, KVR_UNIT* buffer, uint32_t size,
                         uint32_t* serverEntryId, uint32_t reserved);
/* Logs in as the current entry. */
int32_t ZQCLogin(KVR_CONTEXT context, const char* password);
int32_t ZQCLogout(KVR_CONTEXT context);
/* All records or none. */
int32_t ZQCModifyEntry(KVR_CONTEXT context, uint32_t count, const KVR_Value* records);
/* Fills buffer with *count KVR_Value records whose pointers point into the buffer; call
 * again with the same request for the next batch until *count is 0. */
int32_t ZQCReadToBuffer(KVR_CONTEXT context, const KVR_ReadRequest* request, uint32_t infoType,
                        uint32_t maxSize, uint32_t bufferSize, void* buffer, uint32_t* count);
int32_t ZQCRemoveEntry(KVR_CONTEXT context);
/* Makes the named entry current. */
int32_t ZQCResolveName(KVR_CONTEXT context, uint32_t flags, const KVR_UNIT* name);
int32_t ZQCSearchToCB(KVR_CONTEXT context, const KVR_SearchRequest* request, uint32_t bufferSize,
                      KVR_EntryCallback entryCallback, KVR_ValueCallback valueCallback,
                      uint32_t reserved, void* state);
/* base NULL: the tree root. delimiters: 8 units such as "11..+=*\\" (typed) or
 * "01..+=*\\" (typeless): type flag, reserved, separators, '+', '=', '*', escape. */
int32_t ZQCSetContextBaseDN(KVR_CONTEXT context, const KVR_UNIT* base, const KVR_UNIT* delimiters);
int32_t ZQCSetContextEntryID(KVR_CONTEXT context, uint32_t entryId);
int32_t ZQCSetContextFlags(KVR_CONTEXT context, uint32_t flags, uint32_t reserved);
int32_t ZQSLoginAsServer(KVR_CONTEXT context);
int32_t ZQCOpenStream(KVR_CONTEXT context, const KVR_UNIT* attributeName, uint32_t flags,
                      uint32_t* size);
int32_t ZQCCloseStream(KVR_CONTEXT context);
int32_t ZQCReadStream(KVR_CONTEXT context, uint32_t offset, uint32_t size, void* buffer,
                      uint32_t* bytesRead);
/* Makes the named entry current, like ZQCResolveName. */
int32_t ZQCNameToID(KVR_CONTEXT context, uint32_t flags, const KVR_UNIT* name);

#ifdef __cplusplus
}
#endif

#endif
