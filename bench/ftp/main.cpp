// FTP throughput on 127.0.0.1 (pyftpdlib), ours beside curl in one run, best of 3 rounds:
// the wire time of a STOR and a RETR (our client's Put and Get; curl's time from the start
// of the transfer to its end, -w) and the whole job (the Yarnholt program's -h site -u file
// from start to exit, and our client's connect, RETR and QUIT, since the program has no
// command-line download; curl's whole run). Our Get syncs the file to disk before it takes
// its name, and so does curl's download here. bin/bench_ftp [megabytes]
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ftp/FtpTestServer.h"
#include "ftp/ProgramHarness.h"
#include "ftp/Ftpclient.h"
#include "ftp/Ftpsetng.h"

using namespace ftptest;

namespace {

double Secs(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct CurlRun {
  double wire = 1e9, whole = 1e9;
};

// curl's own account of the transfer: from just before the transfer began to its end.
CurlRun Curl(const std::string& args) {
  CurlRun r;
  const auto t0 = std::chrono::steady_clock::now();
  const std::string cmd = "curl -s -S --ftp-pasv -w '%{time_pretransfer} %{time_total}' " + args;
  FILE* p = ::popen(cmd.c_str(), "r");
  double pre = 0, total = 0;
  const bool read = p && std::fscanf(p, "%lf %lf", &pre, &total) == 2;
  const int rc = p ? ::pclose(p) : -1;
  r.whole = Secs(t0);
  if (!read || rc != 0) {
    std::fprintf(stderr, "curl failed: %s\n", cmd.c_str());
    return CurlRun{};
  }
  r.wire = total - pre;
  return r;
}

// curl's download made as ours is made: curl writes it under a temporary name, then it is
// synced to disk and takes its name, inside the same measurement. Its wire time is curl's
// transfer and the sync; its whole time the run and the sync.
CurlRun CurlSyncedDownload(const std::string& args, const fs::path& target) {
  const fs::path part = target.parent_path() / ("." + target.filename().string() + ".part");
  const auto t0 = std::chrono::steady_clock::now();
  CurlRun r = Curl("-o " + part.string() + " " + args);
  if (r.whole >= 1e9) return r;
  const auto s0 = std::chrono::steady_clock::now();
  const int fd = ::open(part.c_str(), O_RDONLY | O_CLOEXEC);
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (!synced || ::rename(part.c_str(), target.c_str()) != 0) {
    std::fprintf(stderr, "cannot sync curl's download %s: %s\n", part.c_str(), std::strerror(errno));
    return CurlRun{};
  }
  r.wire += Secs(s0);
  r.whole = Secs(t0);
  return r;
}

bool SameFiles(const fs::path& a, const fs::path& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  std::string ba(1 << 20, '\0'), bb(1 << 20, '\0');
  while (fa && fb) {
    fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
    fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
    if (fa.gcount() != fb.gcount() || ba.compare(0, static_cast<std::size_t>(fa.gcount()), bb, 0,
                                                 static_cast<std::size_t>(fb.gcount())) != 0)
      return false;
  }
  return !fa && !fb;
}

}  // namespace

int main(int argc, char** argv) {
  const long mb = argc > 1 ? std::atol(argv[1]) : 200;
  FtpServer server;
  if (!server.Start()) {
    std::fprintf(stderr, "cannot start pyftpdlib\n");
    return 1;
  }
  TempDir local;
  const fs::path src = local.path() / "big.bin";
  {
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 2654435761u >> 24);
    std::ofstream f(src, std::ios::binary);
    for (long i = 0; i < mb; ++i) f << block;
  }
  Program prog;
  prog.WriteIni(SiteIni("bench", server.Port(), EncodeSitePassword(FtpServer::kPassword), "/", false, 45000));
  const std::string url = "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/";
  const std::string user = std::string("-u ") + FtpServer::kUser + ":" + FtpServer::kPassword + " ";
  double oursWire[2] = {1e9, 1e9}, oursWhole[2] = {1e9, 1e9};
  CurlRun curl[2];
  for (int round = 0; round < 3; ++round) {
    // Upload: the program's whole job, then our client's STOR alone. Each timed step starts on
    // a quiet disk, not behind the writes of the 200 MB step before it.
    ::sync();
    auto t0 = std::chrono::steady_clock::now();
    if (prog.Run({"-h", "bench", "-u", src.string()}, 600) != 0)
      return std::fprintf(stderr, "Yarnholt -u failed: %s\n", prog.Err().c_str()), 1;
    oursWhole[0] = std::min(oursWhole[0], Secs(t0));
    C_FtpClient c;
    c.Host = "127.0.0.1";
    c.Port = server.Port();
    c.User = FtpServer::kUser;
    c.Password = FtpServer::kPassword;
    if (!c.Connect()) return std::fprintf(stderr, "%s\n", c.LastError().c_str()), 1;
    ::sync();
    t0 = std::chrono::steady_clock::now();
    if (!c.Put(src.string(), "ours.bin")) return std::fprintf(stderr, "%s\n", c.LastError().c_str()), 1;
    oursWire[0] = std::min(oursWire[0], Secs(t0));
    c.Disconnect();
    // Download: our client's whole session around its RETR.
    fs::remove(local.path() / "ours-back.bin");
    ::sync();
    C_FtpClient d;
    d.Host = "127.0.0.1";
    d.Port = server.Port();
    d.User = FtpServer::kUser;
    d.Password = FtpServer::kPassword;
    const auto w0 = std::chrono::steady_clock::now();
    if (!d.Connect()) return std::fprintf(stderr, "%s\n", d.LastError().c_str()), 1;
    t0 = std::chrono::steady_clock::now();
    if (!d.Get("ours.bin", (local.path() / "ours-back.bin").string()))
      return std::fprintf(stderr, "%s\n", d.LastError().c_str()), 1;
    oursWire[1] = std::min(oursWire[1], Secs(t0));
    d.Disconnect();
    oursWhole[1] = std::min(oursWhole[1], Secs(w0));
    ::sync();
    const CurlRun up = Curl(user + "-T " + src.string() + " " + url + "curl.bin");
    fs::remove(local.path() / "curl-back.bin");
    ::sync();
    const CurlRun down = CurlSyncedDownload(user + url + "curl.bin", local.path() / "curl-back.bin");
    curl[0].wire = std::min(curl[0].wire, up.wire);
    curl[0].whole = std::min(curl[0].whole, up.whole);
    curl[1].wire = std::min(curl[1].wire, down.wire);
    curl[1].whole = std::min(curl[1].whole, down.whole);
  }
  const bool same = SameFiles(server.Root() / "big.bin", src) && SameFiles(server.Root() / "ours.bin", src) &&
                    SameFiles(local.path() / "ours-back.bin", src) && SameFiles(local.path() / "curl-back.bin", src);
  std::printf("%ld MB over 127.0.0.1, best of 3              ours      curl   ours/curl\n", mb);
  std::printf("upload   wire (STOR)                      %6.2f s  %6.2f s   %5.2f\n", oursWire[0], curl[0].wire,
              oursWire[0] / curl[0].wire);
  std::printf("upload   whole job (Yarnholt -h -u)       %6.2f s  %6.2f s   %5.2f\n", oursWhole[0], curl[0].whole,
              oursWhole[0] / curl[0].whole);
  std::printf("download wire (RETR, sync)                %6.2f s  %6.2f s   %5.2f\n", oursWire[1], curl[1].wire,
              oursWire[1] / curl[1].wire);
  std::printf("download whole (connect, RETR, sync, QUIT) %5.2f s  %6.2f s   %5.2f\n", oursWhole[1], curl[1].whole,
              oursWhole[1] / curl[1].whole);
  std::printf("copies identical: %s\n", same ? "yes" : "NO");
  return same ? 0 : 1;
}
