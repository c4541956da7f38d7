// Many whole downloads side by side, each a -g job of its own against its own simulated
// receiver, with the ZModem engine's trace (-z): every job must end 0 with the receiver's
// file whole. A failed job's directory is kept and its log shown. Long: run on its own
// (ctest -L soak); SOAK_LANES and SOAK_JOBS set the lanes and the jobs per lane, SOAK_HOURS
// the hours of data in the U-file (6: 190 KB); SOAK_CONVERT=1 converts each download to
// RINEX too (the unpacker and converter then load the machine between the downloads).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "manager/ui/JobScratch.h"

using namespace jobscratch;

namespace {

int EnvInt(const char* name, int dflt) {
  const char* v = std::getenv(name);
  return v && std::atoi(v) > 0 ? std::atoi(v) : dflt;
}

}  // namespace

TEST(DownloadSoak, DISABLED_EveryDownloadOfManyJobsSideBySideIsWhole) {
  const int lanes = EnvInt("SOAK_LANES", 8);
  const int jobs = EnvInt("SOAK_JOBS", 25);
  const int hours = EnvInt("SOAK_HOURS", 6);
  std::vector<std::unique_ptr<JobScratch>> scratch;
  std::vector<std::string> bytes;
  for (int l = 0; l < lanes; ++l) {
    scratch.push_back(std::make_unique<JobScratch>("soak-" + std::to_string(l)));
    JobScratch& s = *scratch.back();
    ASSERT_TRUE(s.WriteSettings(EnvInt("SOAK_CONVERT", 0) ? ToRinex() : DownloadOnly()));
    ASSERT_TRUE(s.UFile("UPQRSA25.349", 'A', 90000, hours * 3600));
    bytes.push_back(Slurp(s.dir / "rx" / "UPQRSA25.349"));
    ASSERT_TRUE(s.StartReceiver());
  }
  std::atomic<int> whole{0};
  std::mutex out;
  std::vector<std::string> failures;
  std::vector<std::thread> threads;
  for (int l = 0; l < lanes; ++l)
    threads.emplace_back([&, l] {
      JobScratch& s = *scratch[static_cast<std::size_t>(l)];
      for (int j = 0; j < jobs; ++j) {
        s.DropLogs();
        const int status = s.Run({"-g", "24", "-z"}, 180000);
        const bool same = Slurp(s.dir / "Data" / "UPQRSA25.349") == bytes[static_cast<std::size_t>(l)];
        if (status == 0 && same) {
          ++whole;
          continue;
        }
        s.keep = true;
        std::lock_guard<std::mutex> g(out);
        const std::string kept = s.dir / ("failed-" + std::to_string(j) + ".log");
        std::ofstream(kept) << s.Log() << "\n---- stderr\n" << s.Stderr();
        failures.push_back("lane " + std::to_string(l) + " job " + std::to_string(j) + ": status " +
                           std::to_string(status) + (same ? "" : ", file not whole") + " (" + kept + ")");
        if (!s.rx.Running()) s.StartReceiver();
      }
    });
  for (std::thread& t : threads) t.join();
  for (const std::string& f : failures) std::cerr << f << "\n";
  EXPECT_EQ(whole.load(), lanes * jobs);
}
