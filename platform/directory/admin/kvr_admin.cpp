// kvr-admin: provisions the embedded directory's tree in the store named by --db or by
// KVR_TREE_DB. Passwords come from a file, standard input or a named environment
// variable; they are never echoed nor kept.

#include <openssl/crypto.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "admin/tree_fixture.h"
#include "vriq_code_names.h"

namespace {

// Goes to standard error, with exit status 2, when main cannot match the words. Commands and
// argument order are repeated in main's comparisons, so change both together.
const char* const kUsage =
    "usage: kvr-admin [--db PATH] COMMAND ARGS\n"
    "  init TREE\n"
    "  add-org NAME\n"
    "  add-container PARENT NAME\n"
    "  add-entry PARENT RDN CLASS\n"
    "  add-server PARENT NAME\n"
    "  add-address SERVER IP [--port N] [--cost N] [--dns NAME]...\n"
    "  local-server SERVER\n"
    "  add-user PARENT NAME PASSWORD-SOURCE\n"
    "  set-password ENTRY PASSWORD-SOURCE\n"
    "  add-replica PARTITION-ROOT SERVER TYPE\n"
    "  grant ENTRY ATTRIBUTE SUBJECT PRIVILEGES\n"
    "  add-security ADMIN CA-HOST-SERVER   (the Security container the CA goes into)\n"
    "  dump\n"
    "PASSWORD-SOURCE: --password-file FILE | --password-stdin | --password-env VARIABLE\n"
    "Names are relative to the tree root, e.g. OU=PKI.O=ACME; SUBJECT may be [Public].\n";

// Overwrites the characters before dropping them: clear() alone resets the length and leaves the
// old bytes in the buffer. OPENSSL_cleanse is used because a plain memset on memory that is not
// read again may be optimized away.
void wipe(std::string& s) {
  if (!s.empty()) OPENSSL_cleanse(&s[0], s.size());
  s.clear();
}

// Takes the source from args[at] on: --password-stdin stands alone, the other two need one more
// word. A file or standard input gives its first line without the newline, a variable its whole
// value. An empty password counts as none and gives false.
bool readPassword(const std::vector<std::string>& args, size_t at, std::string& out) {
  if (at + 1 > args.size()) return false;
  const std::string& kind = args[at];
  // Room up front, so that reading never leaves a copy behind in a freed buffer.
  out.reserve(4096);
  if (kind == "--password-stdin") {
    bool tty = isatty(STDIN_FILENO);
    termios old{};
    if (tty && tcgetattr(STDIN_FILENO, &old) == 0) {
      termios quiet = old;
      // Only the echo bit is cleared, so line editing still works while typing. Piped input is no
      // terminal and skips this.
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
      std::fprintf(stderr, "password: ");
    }
    std::getline(std::cin, out);
    if (tty) {
      tcsetattr(STDIN_FILENO, TCSANOW, &old);
      std::fprintf(stderr, "\n");
    }
    return !out.empty();
  }
  if (at + 2 > args.size()) return false;
  if (kind == "--password-file") {
    std::ifstream f;
    f.rdbuf()->pubsetbuf(nullptr, 0);  // unbuffered: no copy in the stream's buffer
    f.open(args[at + 1]);
    if (!f) return false;
    std::getline(f, out);
    return !out.empty();
  }
  if (kind == "--password-env") {
    const char* v = std::getenv(args[at + 1].c_str());
    if (v == nullptr || *v == 0) return false;
    out = v;
    return true;
  }
  return false;
}

// Turns a completion code into the exit status: 0 for success, 1 for a failure, which keeps 2 for
// usage mistakes and missing passwords. A code without a name prints as its number alone.
int report(const char* what, int32_t rc) {
  if (rc != 0) {
    const char* name = vriqCodeName(rc);
    std::fprintf(stderr, "kvr-admin: %s failed with %d%s%s\n", what, rc, *name != 0 ? " " : "", name);
  }
  return rc == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string db;
  // The option counts only as the first word, and then KVR_TREE_DB is not consulted. Both words
  // are erased so that args[0] is the command and n counts from it: "add-org NAME" gives 2 with or
  // without --db.
  if (args.size() >= 2 && args[0] == "--db") {
    db = args[1];
    args.erase(args.begin(), args.begin() + 2);
  } else if (const char* env = std::getenv("KVR_TREE_DB")) {
    db = env;
  }
  if (args.empty() || db.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  kvr::TreeFixture tree(db);
  if (tree.status() != 0) return report("opening the store", tree.status());
  const std::string& cmd = args[0];
  auto n = args.size();
  if (cmd == "init" && n == 2) return report("init", tree.initTree(args[1]));
  if (cmd == "add-org" && n == 2) return report("add-org", tree.addOrganization(args[1]));
  if (cmd == "add-container" && n == 3) return report("add-container", tree.addContainer(args[1], args[2]));
  if (cmd == "add-entry" && n == 4) return report("add-entry", tree.addEntry(args[1], args[2], args[3]));
  if (cmd == "add-server" && n == 3) return report("add-server", tree.addServer(args[1], args[2]));
  if (cmd == "local-server" && n == 2) return report("local-server", tree.setLocalServer(args[1]));
  if (cmd == "add-address" && n >= 3) {
    unsigned long port = 524, cost = 0;
    std::vector<std::string> dns;
    // Options come in pairs after SERVER and IP, hence the step of 2. A repeated --dns adds a
    // name, while a repeated --port or --cost replaces the earlier number.
    for (size_t i = 3; i < n; i += 2) {
      if (i + 1 >= n) { std::fputs(kUsage, stderr); return 2; }
      if (args[i] == "--port") port = std::strtoul(args[i + 1].c_str(), nullptr, 10);
      else if (args[i] == "--cost") cost = std::strtoul(args[i + 1].c_str(), nullptr, 10);
      else if (args[i] == "--dns") dns.push_back(args[i + 1]);
      else { std::fputs(kUsage, stderr); return 2; }
    }
    // Tested while port is still an unsigned long: cast to 16 bits first, 65536 would become 0 and
    // pass.
    if (port > 65535) { std::fputs(kUsage, stderr); return 2; }
    return report("add-address", tree.addServerAddress(args[1], args[2], static_cast<uint16_t>(port),
                                                       static_cast<uint32_t>(cost), dns));
  }
  if ((cmd == "add-user" && n >= 4) || (cmd == "set-password" && n >= 3)) {
    std::string password;
    size_t at = cmd == "add-user" ? 3 : 2;
    if (!readPassword(args, at, password)) {
      std::fprintf(stderr, "kvr-admin: no password from %s\n", args[at].c_str());
      return 2;
    }
    int32_t rc = cmd == "add-user" ? tree.addUser(args[1], args[2], password) : tree.setPassword(args[1], password);
    // Comes before the return, so the password is cleared whether the call succeeded or failed.
    wipe(password);
    return report(cmd.c_str(), rc);
  }
  if (cmd == "add-replica" && n == 4)
    return report("add-replica", tree.addReplica(args[1], args[2], static_cast<uint32_t>(std::strtoul(args[3].c_str(), nullptr, 10))));
  // Base 0 accepts 0x10 and 16 alike; a leading zero means octal, so 010 is 8.
  if (cmd == "grant" && n == 5)
    return report("grant", tree.grant(args[1], args[2], args[3], static_cast<uint32_t>(std::strtoul(args[4].c_str(), nullptr, 0))));
  if (cmd == "add-security" && n == 3)
    return report("add-security", tree.addSecurityContainer(args[1], args[2]));
  if (cmd == "dump" && n == 1) {
    std::cout << tree.dump();
    return 0;
  }
  std::fputs(kUsage, stderr);
  return 2;
}
