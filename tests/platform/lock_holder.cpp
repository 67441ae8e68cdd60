// Second process for the single-instance tests: tries the instance lock named
// by the argument, prints "held", "busy" or "unguarded", then waits until its
// input closes and ends without releasing anything, as a crashed instance would.

#include <unistd.h>

#include <iostream>
#include <string>

#include "platform/single_instance.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    return 2;
  }
  TSingleInstance instance;
  const bool acquired = instance.Acquire(argv[1]);
  std::cout << (!acquired ? "busy" : instance.Held() ? "held" : "unguarded") << std::endl;
  std::string line;
  std::getline(std::cin, line);
  _exit(0);
}
