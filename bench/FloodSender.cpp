// tovrask-flood-sender: one sender of a bench flood, started by the benches (bench/Flood.h)
// with its go signal, result and ready pipes on file descriptors 3, 4 and 5.

#include "bench/Flood.h"

int main(int argc, char** argv) {
  return bench::SenderMain(argc, argv);
}
