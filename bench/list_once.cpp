// One listing of a directory as the program makes it when it loads: a whole
// process to time against other tools listing the same directory.
//   list_once DIR   prints the number of entries listed
#include <cstdio>

#include "library/file_list.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: list_once DIR\n");
    return 2;
  }
  zolva::FileList list;
  if (!list.SetPath(zolva::FromFsPath(argv[1]))) return 1;
  std::printf("%d\n", list.ListCount());
  return 0;
}
