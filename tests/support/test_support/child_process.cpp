/*
 * Starts a program with fork and execve and gathers its output and exit status into an Outcome.
 * While the child runs, one thread feeds its standard input, another drains standard error and the
 * caller drains standard output, so neither side stalls on a full pipe. The child is waited for
 * only after both threads have joined. Line queries on an Outcome split the captured output afresh
 * at each call.
 */
#include "test_support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

// Reads until end of file or an error, then closes fd, so the caller must not use it again.
std::string drain(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return text;
}

}  // namespace

// A final newline adds no empty line: "a\nb\n" gives two lines, and empty text gives none.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::vector<std::string> Outcome::lines() const { return split_lines(out); }

bool Outcome::has(const std::string& text) const { return count(text) > 0; }

int Outcome::count(const std::string& text) const {
  const std::vector<std::string> all = lines();
  return static_cast<int>(std::count(all.begin(), all.end(), text));
}

Outcome runProgram(const std::vector<std::string>& argv, const std::string& input,
                   const std::vector<std::string>& extra) {
  signal(SIGPIPE, SIG_IGN);  // a child that exits before reading its input
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
  std::vector<std::string> envStrings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // The '=' stays in the name, so an extra "PATH=x" replaces PATH but leaves PATHEXT alone.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& x : extra) replaced = replaced || x.rfind(name, 0) == 0;
    if (!replaced) envStrings.push_back(entry);
  }
  envStrings.insert(envStrings.end(), extra.begin(), extra.end());
  std::vector<char*> args, envp;
  // These pointers borrow from argv and envStrings, so neither may change before execve.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : envStrings) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The child must drop its copy of in[1], or it would never see the end of its own input.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  // With out[1] or err[1] still open here, drain would wait forever for end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  Outcome r;
  std::thread errReader([&] { r.err = drain(err[0]); });
  std::thread writer([&] {
    size_t done = 0;
    while (done < input.size()) {
      const ssize_t n = write(in[1], input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(in[1]);
  });
  r.out = drain(out[0]);
  writer.join();
  errReader.join();
  int status = 0;
  waitpid(pid, &status, 0);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
