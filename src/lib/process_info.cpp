/*
 * Takes the second field of /proc/self/statm, the count of resident pages, and multiplies it by
 * the page size.
 */
#include "lib/process_info.h"

#include <unistd.h>

#include <cstdio>

namespace nysk {

uint64_t resident_bytes() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long long size = 0, resident = 0;
  int n = std::fscanf(f, "%llu %llu", &size, &resident);
  std::fclose(f);
  if (n != 2) return 0;
  long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? resident * static_cast<uint64_t>(page) : 0;
}

}  // namespace nysk
