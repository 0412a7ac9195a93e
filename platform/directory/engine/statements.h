#ifndef KVR_ENGINE_STATEMENTS_H
#define KVR_ENGINE_STATEMENTS_H

// The engine's statements by name (engine/statements.def), and the whole list for the test
// that checks their query plans.

#include "kvr/zqc.h"

// A syntax number written into a statement's text.
#define KVR_SQL_NUMBER(n) KVR_SQL_NUMBER_TEXT(n)
#define KVR_SQL_NUMBER_TEXT(n) #n

namespace kvr::sql {

#define KVR_STATEMENT(name, text) inline constexpr char name[] = text;
#include "engine/statements.def"
#undef KVR_STATEMENT

struct NamedStatement {
  const char* name;
  const char* text;
};

inline constexpr NamedStatement kAllStatements[] = {
#define KVR_STATEMENT(name, text) {#name, name},
#include "engine/statements.def"
#undef KVR_STATEMENT
};

}  // namespace kvr::sql

#endif
