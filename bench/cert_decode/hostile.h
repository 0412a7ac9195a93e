#ifndef VRIQ_BENCH_HOSTILE_H
#define VRIQ_BENCH_HOSTILE_H

// Certificates built to stress one list of the decoder: many entries of one extension,
// each paired with a certificate of exactly the same size made of subjectAltName entries
// (a list the decoder has always built in linear time), so the two times compare.

#include <string>
#include <vector>

#include "corpus.h"

struct HostilePair {
  std::string key;   // benchmark name suffix, e.g. "policies"
  std::string name;  // what the list holds, e.g. "20000 policies"
  Der hostile;
  Der altNames;  // the same size, made of dNSName entries
};

std::vector<HostilePair> BuildHostileSet();

#endif
