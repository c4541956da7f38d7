#pragma once
// Property tests: rapidcheck draws the cases, GoogleTest reports them.
//
//   SUITE_PROPERTY(Group, Name, 50, (const std::vector<int>& sizes, bool slow)) {
//     RC_ASSERT(...);
//   }
//
// defines the test GroupProperty.Name, which CTest labels "property" as well as with its test
// program (`ctest -L property` runs them alone). Every run is seeded, so that a CI run is the
// same run each time: SUITE_PROPERTY_SEED gives the seed (a number, or "random" for a new one),
// otherwise it is fixed by the test's name. SUITE_PROPERTY_CASES sets how many cases to draw,
// otherwise the count the test gives, which is what CI runs. A failure names the seed and the
// line that runs the same cases again, beside rapidcheck's shrunk counterexample; RC_PARAMS
// still sets rapidcheck's other parameters (max_size, verbose_progress, ...).
//
// Inside a property, check with RC_ASSERT, RC_ASSERT_FALSE and RC_FAIL: they stop the case and
// let rapidcheck shrink it. A GoogleTest EXPECT or ASSERT fails the test but does not shrink.
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <rapidcheck.h>

namespace testsupport {

// A positive whole number from the environment, or 0 when unset or not one.
inline std::uint64_t PropertyEnvNumber(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return 0;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(v, &end, 10);
  return end && *end == '\0' ? n : 0;
}

inline std::uint64_t PropertySeedFor(std::string_view id) {
  const char* v = std::getenv("SUITE_PROPERTY_SEED");
  if (v && std::string_view(v) == "random") return std::random_device{}() * 4294967296ULL + std::random_device{}();
  if (const std::uint64_t n = PropertyEnvNumber("SUITE_PROPERTY_SEED")) return n;
  std::uint64_t h = 14695981039346656037ULL;  // FNV-1a of the test's name
  for (unsigned char c : id) h = (h ^ c) * 1099511628211ULL;
  return h;
}

inline int PropertyCases(int ciCases) {
  const std::uint64_t n = PropertyEnvNumber("SUITE_PROPERTY_CASES");
  return n > 0 && n < 100000000 ? static_cast<int>(n) : ciCases;
}

template <typename Testable>
void CheckProperty(Testable&& testable, int ciCases) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string id = std::string(info->test_suite_name()) + "." + info->name();
  rc::detail::TestMetadata metadata;
  metadata.id = id;
  metadata.description = info->name();
  rc::detail::TestParams params = rc::detail::configuration().testParams;
  params.seed = PropertySeedFor(id);
  params.maxSuccess = PropertyCases(ciCases);
  std::cout << "property " << id << ": seed " << params.seed << ", " << params.maxSuccess
            << " cases" << std::endl;
  const auto result =
      rc::detail::checkTestable(std::forward<Testable>(testable), metadata, params);
  if (result.template is<rc::detail::SuccessResult>()) return;
  std::ostringstream ss;
  rc::detail::printResultMessage(result, ss);
  FAIL() << ss.str() << "\nproperty seed " << params.seed << "; to run the same cases again:\n"
         << "  SUITE_PROPERTY_SEED=" << params.seed << " SUITE_PROPERTY_CASES=" << params.maxSuccess
         << " ctest -R '^" << id << "$'";
}

}  // namespace testsupport

#define SUITE_PROPERTY(Group, Name, CiCases, ArgList)                                  \
  static void suiteProperty_##Group##_##Name ArgList;                                  \
  TEST(Group##Property, Name) {                                                        \
    ::testsupport::CheckProperty(&suiteProperty_##Group##_##Name, CiCases);            \
  }                                                                                    \
  static void suiteProperty_##Group##_##Name ArgList
