// The store's layout and its use: every statement of the engine reaches its rows of entries
// and vals through an index (so that lookups stay flat however large the tree grows), octet
// values are held once, a store of the previous layout opens with every value, and reads
// leave no transaction open.

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/statements.h"
#include "engine/store.h"
#include "tree.h"

namespace kvr::test {
namespace {

// The query plan's lines of a statement, or the prepare error.
std::vector<std::string> planOf(sqlite3* db, const std::string& sql, std::string& error) {
  std::vector<std::string> lines;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &st, nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(db);
    sqlite3_finalize(st);
    return lines;
  }
  while (sqlite3_step(st) == SQLITE_ROW) lines.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
  sqlite3_finalize(st);
  return lines;
}

// A plan line that walks a whole table (or a whole index of it).
bool scans(const std::string& line, const std::string& table) {
  return std::regex_search(line, std::regex("^SCAN (TABLE )?" + table + "\\b"));
}

std::vector<std::string> column(sqlite3* db, const std::string& sql, int col) {
  std::vector<std::string> out;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, col)));
  sqlite3_finalize(st);
  return out;
}

int64_t number(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  int64_t v = -1;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    v = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return v;
}

// Each statement of the engine's list, and each lookup of child rows that a delete makes
// for a foreign key, on the store the engine has open.
void expectIndexedPlans(sqlite3* db) {
  for (const sql::NamedStatement& s : sql::kAllStatements) {
    SCOPED_TRACE(s.name);
    std::string error;
    const std::vector<std::string> plan = planOf(db, s.text, error);
    ASSERT_TRUE(error.empty()) << error;
    for (const std::string& line : plan) {
      EXPECT_FALSE(scans(line, "entries")) << s.text << "\n  " << line;
      EXPECT_FALSE(scans(line, "vals")) << s.text << "\n  " << line;
    }
  }
  for (const std::string& table : column(db, "SELECT name FROM sqlite_master WHERE type = 'table'", 0)) {
    for (const std::string& from : column(db, "SELECT * FROM pragma_foreign_key_list('" + table + "')", 3)) {
      const std::string lookup = "SELECT 1 FROM " + table + " WHERE " + from + " = ?1";
      SCOPED_TRACE(lookup);
      std::string error;
      const std::vector<std::string> plan = planOf(db, lookup, error);
      ASSERT_TRUE(error.empty()) << error;
      for (const std::string& line : plan) EXPECT_FALSE(scans(line, table)) << line;
    }
  }
}

class StoreLayout : public FileTreeTest {
 protected:
  std::string path() const { return dir_ + "/tree.db"; }

  // The store file as the previous release left it: no indexes but the first two, and a
  // copy of each octet value in match.
  void writeAsPreviousLayout() {
    tree_.reset();
    ASSERT_EQ(0, provision::openStore(":memory:"));
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path().c_str(), &db));
    const char* steps =
        "DROP INDEX entries_parent; DROP INDEX vals_value; DROP INDEX addresses_server;"
        "DROP INDEX dns_names_address; UPDATE vals SET match = data WHERE syntax = 9;"
        "DELETE FROM meta WHERE key = 'layout';";
    char* error = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, steps, nullptr, nullptr, &error)) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }

  // The octet values of one attribute of O=ACME, as a reader gets them.
  std::vector<Bytes> octets(const char16_t* attr) {
    KVR_CONTEXT c = system();
    const char16_t* list[] = {attr, nullptr};
    KVR_ReadRequest req{0, list, {0, 0, 0}};
    std::vector<uint64_t> buffer(8192);
    std::vector<Bytes> out;
    for (;;) {
      uint32_t count = 0;
      if (impl::ZQCReadToBuffer(c, &req, KVR_INFO_VALUES, 65536, 65536, buffer.data(), &count) != 0 || count == 0)
        break;
      auto* recs = reinterpret_cast<const KVR_Value*>(buffer.data());
      for (uint32_t i = 0; i < count; ++i) {
        auto* p = static_cast<const uint8_t*>(recs[i].value);
        out.emplace_back(p, p + recs[i].valueSize);
      }
    }
    return out;
  }

  int32_t change(uint32_t operation, const char16_t* attr, const Bytes& value) {
    KVR_Value r = record(operation, KVR_SYNTAX_OCTETS, attr, value.data(), static_cast<uint32_t>(value.size()));
    return impl::ZQCModifyEntry(system(), 1, &r);
  }

  KVR_CONTEXT system() {
    KVR_CONTEXT c = KVR_NO_CONTEXT;
    EXPECT_EQ(0, provision::systemContext(c));
    contexts_.push_back(c);
    EXPECT_EQ(0, impl::ZQCResolveName(c, 0x44, u".O=ACME"));
    return c;
  }

  static sqlite3* db() { return Engine::instance().db; }

  const Bytes crl_ = Bytes(3000, 0xC3);
  const Bytes other_ = Bytes(3000, 0x3C);
};

TEST_F(StoreLayout, EveryStatementFindsItsEntriesAndValuesThroughAnIndex) {
  ASSERT_EQ(0, tree_->addOctets("O=ACME", "CRL", crl_));
  expectIndexedPlans(db());
}

// A statement whose plan depends on a bound value (a partial index on a column it binds) is
// prepared again at every new binding, which costs more than the statement.
TEST_F(StoreLayout, StatementsRunAgainWithNewValuesWithoutBeingPreparedAgain) {
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(db(), "SAVEPOINT probe", nullptr, nullptr, nullptr));
  for (const sql::NamedStatement& s : sql::kAllStatements) {
    SCOPED_TRACE(s.name);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v3(db(), s.text, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr));
    for (int64_t value : {1, 20, 9}) {
      for (int i = 1; i <= sqlite3_bind_parameter_count(st); ++i) sqlite3_bind_int64(st, i, value);
      while (sqlite3_step(st) == SQLITE_ROW) {
      }
      sqlite3_reset(st);
    }
    EXPECT_EQ(0, sqlite3_stmt_status(st, SQLITE_STMTSTATUS_REPREPARE, 0)) << s.text;
    sqlite3_finalize(st);
  }
  sqlite3_exec(db(), "ROLLBACK TO probe; RELEASE probe", nullptr, nullptr, nullptr);
}

// The calls that read share one read lock for their statements; none may leave it held,
// or later calls would go on seeing the store as it was.
TEST_F(StoreLayout, ReadingCallsLeaveNoTransactionOpen) {
  ASSERT_EQ(0, tree_->addOctets("O=ACME", "CRL", crl_));
  KVR_CONTEXT alice = loggedIn(u"CN=alice.OU=PKI.O=ACME", kAlicePassword);
  struct Case {
    const char* name;
    std::function<int32_t()> call;
  };
  uint32_t id = 0;
  const Case cases[] = {
      {"resolve", [&] { return impl::ZQCResolveName(alice, 0x44, u".O=ACME"); }},
      {"entry information", [&] { return impl::ZQCGetEntryInfo(alice, KVR_INFO_ENTRY_ID, 4, &id); }},
      {"read", [&] { return octets(u"CRL").size() == 1 ? 0 : -1; }},
      {"authenticate", [&] { return impl::ZQCAuthenticateConnection(alice); }},
      {"connect by name", [&] { return impl::ZQCConnectToServerByName(alice, u".CN=SRV1.O=ACME"); }},
      {"unknown name", [&] { return impl::ZQCResolveName(alice, 0x44, u".CN=nobody.O=ACME") != 0 ? 0 : -1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(0, c.call());
    EXPECT_NE(0, sqlite3_get_autocommit(db()));
  }
}

// A statement written outside the list would escape the plan check above.
TEST_F(StoreLayout, EngineStatementsAreAllInTheList) {
  const std::filesystem::path engine = std::filesystem::path(VRIQ_TEST_DATA_DIR) / "../../platform/directory/engine";
  const std::regex literal(R"re(Stmt\s+\w+\s*\([^;]*?"\s*(SELECT|INSERT|UPDATE|DELETE|REPLACE|WITH)\b)re",
                           std::regex::icase);
  size_t files = 0;
  for (const auto& f : std::filesystem::directory_iterator(engine)) {
    const std::string ext = f.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    ++files;
    std::ifstream in(f.path());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_FALSE(std::regex_search(text.str(), literal)) << f.path().filename() << " runs a statement of its own";
  }
  EXPECT_GT(files, 0u);
}

TEST_F(StoreLayout, OctetValuesAreHeldOnceAndStillMatchOnTheirOctets) {
  ASSERT_EQ(0, change(KVR_MOD_ADD_VALUE, u"CRL", crl_));
  ASSERT_EQ(0, change(KVR_MOD_ADD_VALUE, u"CRL", other_));
  EXPECT_EQ(0, number(db(), "SELECT sum(length(match)) FROM vals WHERE syntax = 9"));
  EXPECT_EQ(6000, number(db(), "SELECT sum(length(data)) FROM vals WHERE syntax = 9"));
  EXPECT_EQ(KVR_ERR_VALUE_PRESENT, change(KVR_MOD_ADD_VALUE, u"CRL", crl_));
  ASSERT_EQ(0, change(KVR_MOD_REMOVE_VALUE, u"CRL", crl_));
  EXPECT_EQ(std::vector<Bytes>{other_}, octets(u"CRL"));
  EXPECT_EQ(KVR_ERR_VALUE_NOT_FOUND, change(KVR_MOD_REMOVE_VALUE, u"CRL", crl_));
  // An empty value is a value of its own.
  ASSERT_EQ(0, change(KVR_MOD_ADD_VALUE, u"CRL", Bytes{}));
  EXPECT_EQ(KVR_ERR_VALUE_PRESENT, change(KVR_MOD_ADD_VALUE, u"CRL", Bytes{}));
  EXPECT_EQ((std::vector<Bytes>{other_, Bytes{}}), octets(u"CRL"));
}

TEST_F(StoreLayout, StoreOfThePreviousLayoutOpensWithEveryValueAndItsIndexes) {
  ASSERT_EQ(0, tree_->addOctets("O=ACME", "CRL", crl_));
  ASSERT_EQ(0, tree_->addOctets("O=ACME", "CRL", other_));
  const std::string before = tree_->dump();
  writeAsPreviousLayout();

  tree_ = std::make_unique<TreeFixture>(path());
  ASSERT_EQ(0, tree_->status());
  EXPECT_EQ(before, tree_->dump());
  EXPECT_EQ((std::vector<Bytes>{crl_, other_}), octets(u"CRL"));
  // The copies are gone, the values still found by their octets.
  EXPECT_EQ(0, number(db(), "SELECT sum(length(match)) FROM vals WHERE syntax = 9"));
  EXPECT_EQ(KVR_ERR_VALUE_PRESENT, change(KVR_MOD_ADD_VALUE, u"CRL", crl_));
  ASSERT_EQ(0, change(KVR_MOD_REMOVE_VALUE, u"CRL", other_));
  EXPECT_EQ(std::vector<Bytes>{crl_}, octets(u"CRL"));
  expectIndexedPlans(db());
  // Changes go on as before: a child below an old entry, and its removal.
  ASSERT_EQ(0, tree_->addContainer("O=ACME", "Later"));
  EXPECT_NE(0u, tree_->entryId("OU=Later.O=ACME"));
  EXPECT_EQ(KVR_ERR_ENTRY_PRESENT, tree_->addContainer("O=ACME", "later"));
}

}  // namespace
}  // namespace kvr::test
