#ifndef VRIQ_BENCH_CORPUS_H
#define VRIQ_BENCH_CORPUS_H

#include <cstdint>
#include <string>
#include <vector>

using Der = std::vector<uint8_t>;

// The DER of every .crt of a folder (PEM files give their first block), in name order.
std::vector<Der> LoadFolder(const std::string& dir);
// The DER of the first PEM block of a file; empty when there is none.
Der LoadPem(const std::string& path);

#endif
