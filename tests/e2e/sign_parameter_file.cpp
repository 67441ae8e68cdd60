// Signs a parameter file as the backup does, so that a test can spoil a
// valid signature:  sign_parameter_file FILE

#include <cstdio>
#include <string>

#include "common/ini_store.h"
#include "parameters/parameter_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sign_parameter_file FILE\n");
    return 2;
  }
  TIniStore file;
  if (!file.LoadFromFile(argv[1])) {
    std::fprintf(stderr, "sign_parameter_file: cannot read %s\n", argv[1]);
    return 1;
  }
  file.WriteString(kSecuritySection, "Signature", std::to_string(ComputeSignature(file)));
  return file.SaveToFile(argv[1]) ? 0 : 1;
}
