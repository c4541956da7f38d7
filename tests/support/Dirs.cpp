#include "support/Dirs.h"

const char* SuiteTestBinDir() { return SUITE_BIN_DIR_PATH; }
const char* SuiteTestFixtures() { return SUITE_FIXTURES_PATH; }
