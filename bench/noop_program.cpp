// The baseline of the scale benchmark: a program that starts, reads its profile's output file
// name and writes a minimal page, built and linked as the application is. What a page costs
// beyond it is the application's own work.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::FILE* profile = std::fopen(argv[1], "r");
  if (profile == nullptr) return 1;
  char line[4096];
  char output[4096] = "";
  while (std::fgets(line, sizeof line, profile) != nullptr) {
    if (std::strncmp(line, "Output File=", 12) == 0) {
      std::snprintf(output, sizeof output, "%s", line + 12);
      output[std::strcspn(output, "\r\n")] = '\0';
    }
  }
  std::fclose(profile);
  std::FILE* out = std::fopen(output, "w");
  if (out == nullptr) return 1;
  std::fputs("Content-type: text/html\r\n\r\n<HTML><BODY>No-op page</BODY></HTML>\r\n", out);
  return std::fclose(out) == 0 ? 0 : 1;
}
