#pragma once
// Where tests save pictures of what people see: $KORVELLA_SHOTS_DIR when set (the user guide's
// pictures are refreshed that way by scripts/update-guide-shots), else the test's build folder.
#include <QString>
#include <cstdlib>

inline QString ShotPath(const char* buildFolder, const char* name) {
  const char* dir = std::getenv("KORVELLA_SHOTS_DIR");
  return QString::fromUtf8(dir != nullptr && *dir != 0 ? dir : buildFolder) + "/" +
         QString::fromUtf8(name);
}
