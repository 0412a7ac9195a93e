// Overflows a signed int. In a sanitizer or fuzz build this must end the process with an
// error; a build where it returns 0 would let undefined behaviour pass its tests.
#include <climits>
#include <cstdio>

int main(int argc, char**) {
  volatile int big = INT_MAX;
  int sum = big + argc;  // argc >= 1: overflows
  std::printf("%d\n", sum);
  return 0;
}
