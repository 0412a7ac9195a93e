// Overflows a signed int in a child process. In a sanitizer or fuzz build that must end the
// child with an error; a build where the child carries on would let undefined behaviour
// pass its tests. Exit 0: it was fatal.
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

int main(int argc, char**) {
  pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    volatile int big = INT_MAX;
    int sum = big + argc;  // argc >= 1: overflows
    std::printf("%d\n", sum);
    _exit(0);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return 2;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    std::fprintf(stderr, "undefined behaviour did not end the process\n");
    return 1;
  }
  return 0;
}
