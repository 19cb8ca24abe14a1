// Stores a setting over and over until it is killed: the subject of the
// crash trials (crash_trials.sh) where the program itself cannot run, as
// under Wine.
//   settings_crash_writer FILE
#include <cstdio>

#include "settings/ini/ini_profile_store.h"
#include "settings/settings.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: settings_crash_writer FILE\n");
    return 2;
  }
  zolva::IniProfileStore store;
  for (long i = 0;; ++i) {
    zolva::WriteSetting(u"commandtrig", u"trig", u"value" + zolva::DecimalText(i), argv[1], store);
  }
}
