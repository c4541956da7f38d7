#pragma once
// Where a test finds the programs of its build and the fixtures. Every test source sees these
// through SUITE_BIN_DIR and SUITE_FIXTURES; they are kept out of its compile line so that the
// same source compiles to the same object in every build directory and checkout (ccache).
const char* SuiteTestBinDir();
const char* SuiteTestFixtures();
